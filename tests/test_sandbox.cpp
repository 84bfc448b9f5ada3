// hulkfall-sim as a user runs it: whole scenarios, their output, and the
// errors it reports for bad options and a broken add-on tree.
#include "sandbox_run.h"

#include "progress.h"
#include "text_format.h"
#include "sinks/svg_plot_sink.h"
#include "standin/call_log.h"
#include "standin/crash_guard.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

// The process environment, handed to posix_spawn so the run sees the test's own.
extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;
using sandbox::format;

namespace {

TEST(SandboxTest, DefaultScenarioRemovesEveryDebrisAndAccountsForEach) {
    // The built-in scenario, five debris.
    const SandboxRun run = runSandbox("--json --seed 3");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> lines = jsonLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front()["event"], "run");
    EXPECT_EQ(lines.front()["seed"], 3);
    EXPECT_EQ(eventsNamed(lines, "created").size(), 5u);
    EXPECT_EQ(eventsNamed(lines, "removed").size(), 5u);
    const std::vector<json> summaries = eventsNamed(lines, "summary");
    ASSERT_EQ(summaries.size(), 5u);
    for (const json& s : summaries) {
        EXPECT_TRUE(s["removed_at"].is_number()) << s;
        EXPECT_EQ(s["rule"], "rest") << s;
        // No debris first touches the ground after it was removed.
        EXPECT_LE(s["first_contact"].get<double>(), s["removed_at"].get<double>());
    }
    EXPECT_EQ(eventsNamed(lines, "end").at(0)["removed"], 5);
}

TEST(SandboxTest, TheSameSeedReleasesAtTheSamePoints) {
    const std::vector<json> first = eventsNamed(jsonLines(runSandbox("--json --seed 11").out), "created");
    const std::vector<json> second = eventsNamed(jsonLines(runSandbox("--json --seed 11").out), "created");
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    // Only the release points are compared.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(first[i]["position"], second[i]["position"]);
}

TEST(SandboxTest, TextRunPrintsTheSeedAndASummaryRowPerDebris) {
    const SandboxRun run = runSandbox("--seed 5 -n 3");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("seed 5"), std::string::npos);
    // The run names its mesh and how many groups it has.
    EXPECT_NE(run.out.find("mesh \"Hulkfall\": 2 groups"), std::string::npos) << run.out;
    for (const char* name : {"debris1", "debris2", "debris3"})
        EXPECT_NE(run.out.find(std::string("\n") + name + " "), std::string::npos) << name;
    EXPECT_NE(run.out.find("ended at "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": every debris removed ("), std::string::npos) << run.out;
}

// Each event the JSON lines report has its line in the timeline of the same
// run: time, debris and what happened, in the timeline's words.
TEST(SandboxTest, TheTimelineTellsEachEventTheJsonLinesReport) {
    // One event kind and the words the timeline uses for it, built from that event's JSON fields.
    struct Told {
        const char* event;
        std::function<std::string(const json&)> words;
    };
    // A position to two decimals in parentheses, as the timeline prints it.
    const auto at = [](const json& position) {
        return format("(%.2f, %.2f, %.2f)", position[0].get<double>(), position[1].get<double>(),
                      position[2].get<double>());
    };
    const Told told[] = {
        {"created", [&](const json& e) { return "created at " + at(e["position"]) + ", at "; }},
        {"ground_contact",
         [&](const json& e) {
             return "touches the ground at " + at(e["position"]) +
                    format(": %.2f m/s before contact, %.2f m/s after", e["impact_speed"].get<double>(),
                           e["speed_after"].get<double>());
         }},
        {"removal_requested",
         [](const json& e) {
             // The rest rule's words stop after "airspeed", so the value itself is not compared.
             return e["rule"] == "rest" ? std::string("asks to be removed right after the host answered airspeed ")
                                        : format("asks to be removed right after the host answered %d vessels "
                                                 "(time rule)", e["vessel_count"].get<int>());
         }},
        {"removed", [](const json&) { return std::string("removed by the host (ovcExit)"); }},
    };
    // The rest rule from the default height; the time rule from 100 km.
    for (const std::string scenario : {"--seed 1 -n 3", "--seed 1 -n 3 --height 100000 --step 100 --time-limit 3000"}) {
        SCOPED_TRACE(scenario);
        const SandboxRun timeline = runSandbox(scenario);
        // The same options twice, with and without --json; the checks rely on equal options giving
        // the same run.
        const SandboxRun lines = runSandbox(scenario + " --json");
        ASSERT_EQ(timeline.exitCode, 0) << timeline.err;
        std::set<std::string> rules;
        for (const Told& kind : told) {
            const std::vector<json> events = eventsNamed(jsonLines(lines.out), kind.event);
            EXPECT_EQ(events.size(), 3u) << kind.event;
            for (const json& e : events) {
                // A timeline line: the time right-aligned in nine columns with three decimals,
                // then " s  ", the vessel left-aligned in nine, a space and the words. Example:
                // 1.5 s and debris2 give "    1.500 s  debris2   " before the words.
                const std::string line = format("%9.3f s  %-9s ", e["time"].get<double>(),
                                                e["vessel"].get<std::string>().c_str()) + kind.words(e);
                // Preceded by a newline, so the text must start a line.
                EXPECT_NE(timeline.out.find("\n" + line), std::string::npos) << line << "\n" << timeline.out;
                if (e.contains("rule")) rules.insert(e["rule"].get<std::string>());
            }
        }
        // One rule per scenario: the default height ends by rest only, 100 km by time only.
        EXPECT_EQ(rules.size(), 1u);
    }
}

TEST(SandboxTest, AloneTheOnlyDebrisIsNeverRemoved) {
    // One-second steps keep a 7000 s run short.
    const SandboxRun run = runSandbox("--json --alone -n 1 --step 1 --time-limit 7000");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> lines = jsonLines(run.out);
    EXPECT_TRUE(eventsNamed(lines, "removal_requested").empty());
    // Ended by the limit: the end's time equals it.
    EXPECT_EQ(eventsNamed(lines, "end").at(0)["time"], 7000);
    EXPECT_TRUE(eventsNamed(lines, "summary").at(0)["removed_at"].is_null());
}

TEST(SandboxTest, AloneTheLastOfSeveralDebrisStays) {
    const SandboxRun run = runSandbox("--json --alone -n 3 --time-limit 20");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Of three, two are removed.
    EXPECT_EQ(eventsNamed(jsonLines(run.out), "end").at(0)["removed"], 2);
}

TEST(SandboxTest, TheTimeRuleFiresAtTheStepTheSharedClockPredicts) {
    // 100 debris falling from 100 km add 100 s to the step total per 1 s
    // step: 6000 after step 60, above it after step 61, removal in step 62.
    const SandboxRun run = runSandbox("--json -n 100 --height 100000 --step 1 --time-limit 100 --spacing-ms 0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> lines = jsonLines(run.out);
    const std::vector<json> requests = eventsNamed(lines, "removal_requested");
    ASSERT_EQ(requests.size(), 100u);
    for (const json& r : requests) {
        EXPECT_EQ(r["rule"], "time");
        // Every request in the same step, 62, as the comment above works out.
        EXPECT_EQ(r["time"], 62);
        // What the host answered and handed out, not a copy of the module's threshold.
        EXPECT_GT(r["vessel_count"].get<int>(), 1);
        EXPECT_GT(r["post_step_sum"].get<double>(), 6000);
        EXPECT_FALSE(r.contains("airspeed"));
    }
    // From 100 km nothing reaches the ground within 100 s.
    EXPECT_TRUE(eventsNamed(lines, "ground_contact").empty());
    // The end tells what the host saw of the first: when, and the clock then.
    const json seen = eventsNamed(lines, "end").at(0)["time_rule"];
    ASSERT_TRUE(seen.is_object()) << seen;
    // The end's time_rule repeats the first request's time and sum, with the step it came in.
    EXPECT_EQ(seen["time"], requests[0]["time"]);
    EXPECT_EQ(seen["steps"], 62);
    EXPECT_EQ(seen["post_step_sum"], requests[0]["post_step_sum"]);
    const SandboxRun timeline =
        runSandbox("--quiet -n 100 --height 100000 --step 1 --time-limit 100 --spacing-ms 0");
    // The quiet timeline gives the clock's value through formatNumber, as the program prints it.
    EXPECT_NE(timeline.out.find("\nthe time rule reads the module's clock: the sum of the step lengths handed to "
                                "all its debris (clbkPostStep), not simulated time; it stood at " +
                                standin::formatNumber(seen["post_step_sum"].get<double>()) +
                                " s when the first debris asked by it, at 62.00 s simulated (step 62)\n"),
              std::string::npos)
        << timeline.out;
    // A run that ends by the rest rule alone says nothing of the clock.
    const SandboxRun rest = runSandbox("--seed 1 -n 3");
    // A rest-only run has no clock line and a null time_rule.
    EXPECT_EQ(rest.out.find("time rule reads"), std::string::npos);
    EXPECT_TRUE(eventsNamed(jsonLines(runSandbox("--seed 1 -n 3 --json").out), "end").at(0)["time_rule"].is_null());
}

// The CSV's numbers are the run's: a row at creation where --json says the
// debris was released, a row at first contact at ground level going as fast
// as --json says after it and, the step before, as fast as it says before,
// and a last row where the debris was when it went.
TEST(SandboxTest, TheCsvRowsAreTheRunsOwnNumbers) {
    const fs::path csvPath = scratchFolder() / "t.csv";
    const SandboxRun run = runSandbox("--seed 4 -n 3 --json --csv " + csvPath.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Rows keyed by vessel and the time as printed, so JSON times must be printed the same way to
    // be found.
    std::map<std::pair<std::string, std::string>, std::vector<double>> rows;  // by vessel and time
    std::map<std::string, std::vector<double>> last;
    std::map<std::string, std::vector<std::string>> times;  // by vessel, in order
    std::istringstream csv(slurp(csvPath));
    std::string line;
    // Skips the header.
    std::getline(csv, line);
    while (std::getline(csv, line)) {
        std::istringstream fields(line);
        std::string time, vessel, number;
        std::getline(fields, time, ',');
        std::getline(fields, vessel, ',');
        std::vector<double> numbers;
        while (std::getline(fields, number, ',')) numbers.push_back(std::stod(number));
        // After time and vessel every row holds four numbers: x, altitude, z and speed, in the
        // header's order.
        ASSERT_EQ(numbers.size(), 4u) << line;
        rows[{vessel, time}] = numbers;
        last[vessel] = numbers;
        times[vessel].push_back(time);
    }
    auto near = [](double csvValue, double jsonValue) {
        // A relative tolerance of 1e-8, floored at an absolute 1e-8 below 1: for 250 the allowance
        // is 2.5e-6.
        return std::fabs(csvValue - jsonValue) <= 1e-8 * std::max(1.0, std::fabs(jsonValue));
    };
    auto key = [](const json& e) {  // the time as the CSV prints it
        char time[32];
        // "%.9g", as the CSV prints its times: 1.25 prints as "1.25", 0 as "0".
        std::snprintf(time, sizeof time, "%.9g", e["time"].get<double>());
        return std::make_pair(e["vessel"].get<std::string>(), std::string(time));
    };
    const std::vector<json> lines = jsonLines(run.out);
    int checked = 0;
    for (const json& e : eventsNamed(lines, "created")) {
        // Every creation has its row at time "0".
        const std::vector<double>& row = rows.at({e["vessel"].get<std::string>(), "0"});
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(near(row[k], e["position"][k])) << e << " vs " << row[k];
        EXPECT_EQ(row[3], 0);
        ++checked;
    }
    for (const json& e : eventsNamed(lines, "ground_contact")) {
        const auto found = rows.find(key(e));
        ASSERT_NE(found, rows.end()) << e;
        // At first contact the altitude is 0 and the speed is speed_after.
        EXPECT_EQ(found->second[1], 0) << e;
        EXPECT_TRUE(near(found->second[3], e["speed_after"])) << e;
        const std::vector<std::string>& seen = times.at(found->first.first);
        const auto at = std::find(seen.begin(), seen.end(), found->first.second);
        // A row must come before the contact row; that row's speed is the impact speed.
        ASSERT_NE(at, seen.begin()) << e;
        EXPECT_TRUE(near(rows.at({found->first.first, *(at - 1)})[3], e["impact_speed"])) << e;
        ++checked;
    }
    for (const json& s : eventsNamed(lines, "summary")) {
        const std::vector<double>& row = last.at(s["vessel"]);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(near(row[k], s["last_position"][k])) << s;
        ++checked;
    }
    // Three creations, three contacts and three summaries.
    EXPECT_EQ(checked, 9);
}

TEST(SandboxTest, WritesTrajectoriesAndAPlot) {
    const fs::path dir = scratchFolder() / "outputs";
    fs::create_directories(dir);
    const SandboxRun run = runSandbox("--seed 2 -n 2 --csv " + (dir / "t.csv").string() + " --plot " +
                               (dir / "p.svg").string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string csv = slurp(dir / "t.csv");
    // The header is exact, and the first row is debris1 at time 0.
    EXPECT_EQ(csv.rfind("time_s,vessel,x_m,altitude_m,z_m,speed_m_s\n0,debris1,", 0), 0u) << csv.substr(0, 200);
    EXPECT_NE(csv.find("\n0,debris2,"), std::string::npos);  // every debris has a row at t = 0
    EXPECT_NE(csv.find(",debris2,"), std::string::npos);
    const std::string svg = slurp(dir / "p.svg");
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("<polyline"), std::string::npos);
    EXPECT_NE(svg.find("debris1 removed at"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // Only the two outputs asked for are in the folder, nothing beside them.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().filename() == "t.csv" || entry.path().filename() == "p.svg")
            << "left behind: " << entry.path();
}

// Axes of the plot: round steps, covering the range.
TEST(SvgPlotTest, AxesTickAtRoundValuesCoveringTheRange) {
    // Each case: upper end, most ticks allowed, ticks expected from 0. Up to 1.33 with at most 9,
    // the step is 0.2 and the ticks run to 1.4, the first at or past 1.33, eight in all; up to 8.7
    // with at most 6, the step is 2, to 10. An upper end of 0 still gets 0 to 1.
    const struct {
        double high;
        int most;
        std::vector<double> ticks;
    } cases[] = {
        {1.33, 9, {0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4}},
        {8.7, 6, {0, 2, 4, 6, 8, 10}},
        {120, 9, {0, 20, 40, 60, 80, 100, 120}},
        {3.4, 6, {0, 1, 2, 3, 4}},
        {0, 6, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
    };
    for (const auto& c : cases) {
        const std::vector<double> ticks = sandbox::axisTicks(0, c.high, c.most);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.high;
        // A 1e-9 tolerance, since steps such as 0.2 add up inexactly in doubles.
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9) << c.high;
    }
}

// What the plot says, read back: x tick labels of the first panel, the
// legend's names and where they sit, and how many lines and bands it draws.
struct PlotText {
    // Tick labels of the first panel, in file order.
    std::vector<double> timeTicks;
    std::vector<std::pair<std::string, double>> names;  // and their y
    // Lines that start with each element.
    int polylines = 0, polygons = 0;
    // Size of the whole SVG in bytes.
    std::size_t bytes = 0;
};
// Reads the SVG line by line, so each element must be on a line of its own. The first panel ends
// at the first line holding "Speed ("; ticks after it are ignored. Legend names are 12-point texts
// of lowercase letters and digits with a fill colour, kept with their y.
PlotText readPlot(const std::string& svg) {
    PlotText plot;
    plot.bytes = svg.size();
    std::istringstream lines(svg);
    std::string line;
    const std::regex tick("text-anchor='middle'>([-0-9.e]+)</text>");
    const std::regex name("<text x='[0-9.]+' y='([0-9.]+)' font-size='12' fill='#[0-9a-f]+'>([a-z0-9]+)</text>");
    std::smatch match;
    bool firstPanel = true;
    while (std::getline(lines, line)) {
        if (line.find("Speed (") != std::string::npos) firstPanel = false;
        if (firstPanel && std::regex_search(line, match, tick)) plot.timeTicks.push_back(std::stod(match[1]));
        if (std::regex_search(line, match, name)) plot.names.emplace_back(match[2], std::stod(match[1]));
        // Only lines that begin with the element are counted.
        plot.polylines += line.rfind("<polyline", 0) == 0;
        plot.polygons += line.rfind("<polygon", 0) == 0;
    }
    return plot;
}

TEST(SvgPlotTest, TheTimeAxisSpansTheMotionAndTheLegendSitsBelowTheData) {
    const fs::path path = scratchFolder() / "alone.svg";
    ASSERT_EQ(runSandbox("--seed 7 --alone -n 1 --plot " + path.string()).exitCode, 0);
    const PlotText alone = readPlot(slurp(path));
    ASSERT_FALSE(alone.timeTicks.empty());
    // The debris lies still from about 1.4 s of a 120 s run.
    EXPECT_LT(alone.timeTicks.back(), 3) << "the axis runs to " << alone.timeTicks.back() << " s";
    // The axis stops within 3 s instead of running to the 120 s limit, yet reaches at least 1 s.
    EXPECT_GE(alone.timeTicks.back(), 1);

    const fs::path twelve = scratchFolder() / "twelve.svg";
    ASSERT_EQ(runSandbox("--seed 7 -n 12 --plot " + twelve.string()).exitCode, 0);
    const PlotText plot = readPlot(slurp(twelve));
    ASSERT_EQ(plot.names.size(), 12u);
    // Every name sits at a y above 500, beneath the data.
    for (const auto& [n, y] : plot.names) EXPECT_GT(y, 2 * 250.0) << n << " sits in the panels";
    // Two polylines per debris.
    EXPECT_EQ(plot.polylines, 2 * 12);
}

TEST(SvgPlotTest, ManyDebrisAreABandAndAMedianInASmallFile) {
    const fs::path path = scratchFolder() / "many.svg";
    // 20000 debris in one burst, quiet.
    ASSERT_EQ(runSandbox("--seed 7 -n 20000 --spacing-ms 0 --quiet --plot " + path.string()).exitCode, 0);
    const PlotText plot = readPlot(slurp(path));
    // Two bands and two medians, whatever the debris count.
    EXPECT_EQ(plot.polygons, 2);
    EXPECT_EQ(plot.polylines, 2);
    EXPECT_TRUE(plot.names.empty());
    // Under 1 MiB.
    EXPECT_LT(plot.bytes, 1u << 20);
}

// One bad command line and a fragment of the error it must give.
struct BadOption {
    const char* arguments;
    const char* message;  // part of the one line on stderr
};

// Makes gtest show a case by its arguments instead of by its bytes.
void PrintTo(const BadOption& c, std::ostream* out) { *out << c.arguments; }

class BadOptionTest : public ::testing::TestWithParam<BadOption> {};

// Every case also asks for a CSV in an empty folder; the folder must stay empty, so the options
// are checked before any output is opened.
TEST_P(BadOptionTest, ExitsWithTwoAndOneLineOnStderrBeforeAnythingRuns) {
    const fs::path outputs = scratchFolder() / "outputs";
    fs::create_directories(outputs);
    const fs::path csv = outputs / "never.csv";
    const SandboxRun run = runSandbox(std::string(GetParam().arguments) + " --csv " + csv.string());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The one line starts with the program's name.
    EXPECT_EQ(run.err.rfind("hulkfall-sim: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_TRUE(fs::is_empty(outputs)) << "an output was left behind";
}

// "--step 1e-6 --time-limit 1e7" asks for 1e7 / 1e-6 = 1e13 steps, past the bound of 1e9;
// "--scenario --debris 3" joins two options that exclude each other.
INSTANTIATE_TEST_SUITE_P(
    Options, BadOptionTest,
    ::testing::Values(
        BadOption{"--bogus", "not an option: '--bogus'"},
        BadOption{"extra words", "not options: 'extra', 'words'"},
        BadOption{"--step 0", "not within [1e-06, 1000]"},
        BadOption{"--step -0.5", "not within"}, BadOption{"--step nan", "'nan' is not a number"},
        BadOption{"--step abc", "'abc' is not a number"},
        BadOption{"--step 1e-300", "'1e-300' is not within"},
        BadOption{"-n -3", "'-3' is not within [0, 1000000]"},
        BadOption{"-n 2.5", "'2.5' is not an integer"},
        BadOption{"--debris 2.5", "'2.5' is not an integer"},
        BadOption{"--spacing-ms 1.5", "not an integer"},
        BadOption{"--time-limit inf", "not within"}, BadOption{"--height nan", "not a number"},
        BadOption{"--height 1e300", "'1e300' is not within [0, 1e+06]"},
        BadOption{"--spread 1e308", "'1e308' is not within"},
        BadOption{"--seed -1", "not within [0, 4294967295]"},
        BadOption{"--seed 4294967296", "not within"},
        BadOption{"--step 1e-6 --time-limit 1e7", "more than the bound of 1000000000"},
        BadOption{"--scenario --debris 3", "excludes"}));

// An option given last without its value says what it needs.
TEST(SandboxConventionsTest, AnOptionWithoutItsValueSaysWhatItNeeds) {
    // Each option is given last, with no value.
    const BadOption cases[] = {{"--seed", "hulkfall-sim: --seed needs an integer in [0, 4294967295]"},
                               {"--step", "hulkfall-sim: --step needs a number in [1e-06, 1000]"},
                               {"--csv", "hulkfall-sim: --csv needs a file name"}};
    for (const BadOption& c : cases) {
        const SandboxRun run = runSandbox(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        // The whole of stderr: the message, " (see --help)" and a newline.
        EXPECT_EQ(run.err, std::string(c.message) + " (see --help)\n");
    }
}

TEST(SandboxConventionsTest, HelpShowsEachDefaultAndVersionNamesTheModule) {
    const SandboxRun help = runSandbox("--help");
    EXPECT_EQ(help.exitCode, 0);
    // Each option with its value's kind, its range and, after '=', its default; --no-progress
    // takes no value.
    for (const char* shown : {"--debris INT:integer in [0, 1000000]=5", "--step FLOAT:number in [1e-06, 1000]=0.01",
                              "--time-limit FLOAT:number in [0, 1e+07]=120", "--spacing-ms INT:integer in [0, 1000]=2",
                              "--height FLOAT:number in [0, 1e+06]=3", "--no-progress"})
        EXPECT_NE(help.out.find(shown), std::string::npos) << shown << "\n" << help.out;
    const SandboxRun version = runSandbox("--version");
    EXPECT_EQ(version.exitCode, 0) << version.err;
    // The program's name and version, then a line about the module.
    EXPECT_EQ(version.out.rfind("hulkfall-sim 1.0\nmodule ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find(": date \"Jan  4 2013\", version 20111029\n"), std::string::npos) << version.out;
}

TEST(SandboxReportTest, EachRemovalCarriesWhatTheHostAnsweredRightBeforeIt) {
    const SandboxRun run = runSandbox("--json --seed 4");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> lines = jsonLines(run.out);
    const std::vector<json> requests = eventsNamed(lines, "removal_requested");
    ASSERT_EQ(requests.size(), 5u);
    for (const json& r : requests) {
        EXPECT_EQ(r["rule"], "rest") << r;
        // The airspeed the host gave, unrounded: below 1 m/s however close.
        ASSERT_TRUE(r["airspeed"].is_number()) << r;
        EXPECT_LT(r["airspeed"].get<double>(), 1.0) << r;
        // Yet above 0.5 m/s.
        EXPECT_GT(r["airspeed"].get<double>(), 0.5) << r;
        EXPECT_GE(r["post_step_sum"].get<double>(), 0) << r;
    }
    for (const json& contact : eventsNamed(lines, "ground_contact")) {
        // From about 3 m: about 8 m/s at impact; sliding, and slower, after.
        EXPECT_GT(contact["impact_speed"].get<double>(), 7) << contact;
        EXPECT_LT(contact["speed_after"].get<double>(), contact["impact_speed"].get<double>()) << contact;
        EXPECT_GT(contact["speed_after"].get<double>(), 0) << contact;
    }
    const json end = eventsNamed(lines, "end").at(0);
    // The run ended with every debris removed and none left.
    EXPECT_EQ(end["reason"], "all_removed");
    EXPECT_EQ(end["remaining"], 0);
    EXPECT_TRUE(end["last_vessel"].is_null());
}

// The summary's columns stay under their heads with names of any length,
// and a run with nothing to release does not claim removals.
TEST(SandboxReportTest, TheSummaryStaysAlignedAndAnEmptyRunSaysSo) {
    // 1000 debris at once and a run of a tenth of a second.
    const SandboxRun run = runSandbox("-n 1000 --spacing-ms 0 --seed 1 --time-limit 0.1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::size_t kick = std::string::npos;
    int rows = 0;
    while (std::getline(lines, line)) {
        // The header, starting "debris ", fixes the column where "kick" stands; lines before it
        // are skipped.
        if (line.rfind("debris ", 0) == 0) kick = line.find("kick");
        // Rows are lines that begin with "debris" followed by the rest of a name, never the
        // header.
        if (kick == std::string::npos || line.rfind("debris", 0) != 0 || line.rfind("debris ", 0) == 0)
            continue;
        ASSERT_GT(line.size(), kick) << line;
        // The column starts after a space and holds '(' or '-', so names as long as "debris1000"
        // do not push it along.
        EXPECT_EQ(line[kick - 1], ' ') << line;
        EXPECT_TRUE(line[kick] == '(' || line[kick] == '-') << line;
        ++rows;
    }
    // One row for each debris.
    EXPECT_EQ(rows, 1000);
    const SandboxRun empty = runSandbox("-n 0");
    ASSERT_EQ(empty.exitCode, 0) << empty.err;
    // -n 0 says there was nothing to release, not that every debris was removed.
    EXPECT_NE(empty.out.find("there was no debris to release"), std::string::npos) << empty.out;
    EXPECT_EQ(empty.out.find("every debris removed"), std::string::npos) << empty.out;
}

TEST(SandboxReportTest, AloneTheRunSaysItEndedAtTheLimitWithTheLastVesselLeft) {
    const SandboxRun text = runSandbox("--alone -n 3 --time-limit 5 --seed 6");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Three debris and a 5 s limit: one stays.
    EXPECT_NE(text.out.find("ended at the time limit, 5.00 s: 1 of 3 debris left, debris"),
              std::string::npos) << text.out;
    // 5 s at the default step of 0.01 s, as --help shows, is 500 steps.
    EXPECT_NE(text.out.find(" the last vessel (500 steps)\n"), std::string::npos) << text.out;
    // The JSON end of a lone debris names it as the last vessel.
    const json end = eventsNamed(jsonLines(runSandbox("--json --alone -n 1 --time-limit 2").out), "end").at(0);
    EXPECT_EQ(end["reason"], "time_limit");
    EXPECT_EQ(end["remaining"], 1);
    EXPECT_EQ(end["last_vessel"], "debris1");
}

// The sandbox holds the load clock: every creation is made in its
// millisecond, the seed chooses the first, and so every kick follows from
// the options alone, on any machine.
TEST(SandboxReplayTest, TheSeedFixesTheCreationScheduleAndSoEveryKick) {
    // Gathers each creation's schedule, position and kick directions; each must be on schedule,
    // since a missed millisecond reseeds the kicks with other numbers.
    auto kicks = [](const std::string& arguments) {
        const SandboxRun run = runSandbox(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<json> seen;
        for (const json& c : eventsNamed(jsonLines(run.out), "created")) {
            EXPECT_TRUE(c["on_schedule"].get<bool>()) << c;
            seen.push_back({c["scheduled_ms"], c["position"], c["thruster_directions"]});
        }
        return seen;
    };
    const std::vector<json> first = kicks("--json --seed 9 -n 8 --spacing-ms 3");
    const std::vector<json> second = kicks("--json --seed 9 -n 8 --spacing-ms 3");
    ASSERT_EQ(first.size(), 8u);
    // The same options give the same schedule, positions and kicks.
    EXPECT_EQ(first, second);
    // With a spacing of 3 ms the third creation comes at 16 ms.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(first[k][0], 10 + 3 * k);  // from 1 + 9 mod 1000
    // Creations a millisecond apart reseed the module's generator with other
    // numbers: not every kick is the same.
    std::set<std::string> directions;
    // Kick sets as text, so equal sets count once.
    for (const json& k : first) directions.insert(k[2].dump());
    EXPECT_GT(directions.size(), 1u);
}

TEST(SandboxReplayTest, OtherSeedsGiveOtherKicksAndTheWallClockStartsAtOne) {
    std::set<std::string> firstKicks;
    // Twenty seeds, one debris each.
    for (int seed = 1; seed <= 20; ++seed) {
        const std::vector<json> created =
            eventsNamed(jsonLines(runSandbox("--json -n 1 --seed " + std::to_string(seed)).out), "created");
        ASSERT_EQ(created.size(), 1u);
        firstKicks.insert(created[0]["thruster_directions"].dump());
    }
    // At least 15 different first kicks of 20, allowing a few to coincide.
    EXPECT_GE(firstKicks.size(), 15u);
    const std::vector<json> wall = jsonLines(runSandbox("--json -n 2 --seed 9 --wall-clock").out);
    ASSERT_FALSE(wall.empty());
    // The run line says the module's clock is the wall.
    EXPECT_EQ(wall.front()["module_clock"], "wall");
    const std::vector<json> created = eventsNamed(wall, "created");
    ASSERT_EQ(created.size(), 2u);
    // At the default spacing of 2 ms, as --help shows, the creations fall at 1 and 3 ms.
    EXPECT_EQ(created[0]["scheduled_ms"], 1);
    EXPECT_EQ(created[1]["scheduled_ms"], 3);
}

// The run's CSV goes to a FIFO that nobody reads, so the run stops for
// good once the FIFO is full, early in the run: the JSON lines it wrote
// before then reach the reader only if each went out on its own.
TEST(SandboxStreamTest, LinesGoOutAsEventsHappenAndAClosedPipeFailsTheRun) {
    const fs::path csv = scratchFolder() / "stalled.csv";
    // The CSV path is a FIFO, so writes block once its buffer is full.
    ASSERT_EQ(mkfifo(csv.c_str(), 0600), 0);
    // Neither end may reach the run: its own copy of the FIFO's reading end
    // would keep its stalled write from ever failing.
    const int csvReader = open(csv.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never read
    ASSERT_GE(csvReader, 0);
    int lines[2];
    // Both ends close on exec; the run gets the writing end only as its standard output, through
    // dup2, whose copy does not keep the flag.
    ASSERT_EQ(pipe2(lines, O_CLOEXEC), 0);
    const fs::path err = scratchFolder() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, lines[1], 1);
    posix_spawn_file_actions_addclose(&actions, lines[0]);
    // The run's stderr goes to a fresh file, read after it exits.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> arguments = {HULKFALL_SIM, "--json", "--alone", "-n", "1",
                                          "--time-limit", "1000", "--csv", csv.string()};
    std::vector<char*> argv;
    // The pointers point into `arguments`, which outlives the spawn.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, HULKFALL_SIM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // A failed check below leaves no stalled run behind.
    struct Reaper {
        pid_t pid;
        // If a check returns early, the stalled run is killed and reaped; pid 0 turns this off
        // once it has been reaped.
        ~Reaper() {
            if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    // The test drops its copy of the writing end, so only the run holds it.
    close(lines[1]);
    // A program that held its lines back would leave this waiting for good:
    // a minute without a line is the verdict, not a matter of speed.
    pollfd ready{lines[0], POLLIN, 0};
    // poll returns 1 once the reading end has something to read.
    ASSERT_EQ(poll(&ready, 1, 60000), 1) << "no line while the run stalled on its CSV";
    // The stream takes over lines[0]; fclose below closes it.
    FILE* out = fdopen(lines[0], "r");
    ASSERT_NE(out, nullptr);
    char line[4096];
    // The first line is the run line, the second the creation: both written before the stall.
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_EQ(json::parse(line)["event"], "run");
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_EQ(json::parse(line)["event"], "created");
    std::fclose(out);  // the reader goes away...
    close(csvReader);  // ...and the stalled write fails
    int status = 0;
    // The run must now exit on its own.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Reaped, so the reaper has nothing left to kill.
    reaper.pid = 0;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // A failed write ends the run with exit 1 and a message in its stderr.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(slurp(err).find(": Broken pipe (its reader went away)\n"), std::string::npos) << slurp(err);
    // Only err and the FIFO remain: no output was left behind.
    for (const auto& entry : fs::directory_iterator(scratchFolder()))
        EXPECT_TRUE(entry.path().filename() == "err" || entry.path().filename() == "stalled.csv")
            << "left behind: " << entry.path();
}

// On a terminal (a pseudo-terminal that script(1) makes), a long run shows
// its progress on stderr, unless told not to. On the wall clock, which the
// preloaded held_clock stands in for, the second creation waits a second
// after the first: the run is past the progress line's first half second by
// construction, whatever the machine's speed.
TEST(SandboxStreamTest, ALongRunOnATerminalShowsProgressUnlessToldNotTo) {
    // Runs the program under script(1), which gives it a pseudo-terminal. Its standard output goes
    // to /dev/null inside, so what script copies to the typescript file is what reached the
    // terminal from stderr; a status of 0 means script succeeded.
    auto onTerminal = [](const std::string& extra) {
        const fs::path typescript = scratchFolder() / "terminal.out";
        const std::string command = "script -qec \"" + heldClockPrefix() + std::string(HULKFALL_SIM) +
                                    " --wall-clock --alone -n 2 --spacing-ms 1000 --time-limit 1 --seed 1 " +
                                    extra + " >/dev/null\" /dev/null >" + typescript.string();
        EXPECT_EQ(std::system(command.c_str()), 0);
        return slurp(typescript);
    };
    const std::string shown = onTerminal("");
    // The creation phase's line at 100%.
    EXPECT_NE(shown.find("creating debris: 2 of 2 (100%)"), std::string::npos) << shown;
    // With --no-progress nothing of it appears.
    EXPECT_EQ(onTerminal("--no-progress").find("creating debris"), std::string::npos);
}

// The line itself, on a clock the test moves: each phase with its share
// done and the time left at the phase's rate so far, redrawn at most four
// times a second and never in the first half second.
TEST(ProgressLineTest, TellsEachPhaseWithItsShareAndTimeLeft) {
    using sandbox::RunProgress;
    using namespace std::chrono_literals;
    // The clock reads `now`, which only the test moves; every redraw is collected.
    sandbox::Progress::Clock::time_point now{};
    std::vector<std::string> drawn;
    sandbox::Progress progress([&] { return now; }, [&](std::string_view text) { drawn.emplace_back(text); });
    // Sets the clock, updates, and returns the newly drawn text or "(nothing)".
    const auto at = [&](std::chrono::milliseconds moment, RunProgress state) {
        now = sandbox::Progress::Clock::time_point{} + moment;
        const std::size_t before = drawn.size();
        progress.update(state);
        return drawn.size() > before ? drawn.back() : std::string("(nothing)");
    };
    // Creation of 1 of 1001 debris, then of 101.
    RunProgress creating{RunProgress::Phase::Creating, 1, 1001};
    RunProgress creatingLater{RunProgress::Phase::Creating, 101, 1001};
    // Stepping at 0.01 of 120 s with 1001 live, none removed and 1 step; later at 20.01 s with 5
    // live, 996 removed and 2001 steps.
    RunProgress stepping{RunProgress::Phase::Stepping, 1001, 1001, 0.01, 120, 1001, 0, 1};
    RunProgress steppingLater{RunProgress::Phase::Stepping, 1001, 1001, 20.01, 120, 5, 996, 2001};
    // At 1600 ms, 100 more created in the 1000 ms since 600 ms leave 900 at 100 a second, about 9
    // s. At 4000 ms, 20 simulated seconds took 2 s, so the 99.99 s left take about 10 s, and 2000
    // steps in 2 s give 1000 steps/s; 20.01 of 120 is 16.7%, shown as 16%. The second 600 ms and
    // the 2100 ms updates draw nothing: at most four draws a second.
    const struct {
        std::chrono::milliseconds moment;
        RunProgress state;
        std::string line;
    } cases[] = {
        {0ms, RunProgress{}, "(nothing)"},
        {600ms, RunProgress{}, "\r\033[Kloading the module"},
        {600ms, creating, "(nothing)"},
        {1600ms, creatingLater, "\r\033[Kcreating debris: 101 of 1001 (10%), about 9 s left"},
        {2000ms, stepping, "\r\033[Kt = 0.01 s of 120 s (0%); 1001 debris live, 0 removed"},
        {2100ms, steppingLater, "(nothing)"},
        {4000ms, steppingLater,
         "\r\033[Kt = 20.01 s of 120 s (16%), about 10 s left; 5 debris live, 996 removed; 1000 steps/s"},
    };
    for (const auto& c : cases) EXPECT_EQ(at(c.moment, c.state), c.line) << "at " << c.moment.count() << " ms";
    progress.clear();
    // clear erases the line: a carriage return, then erase to the line's end.
    EXPECT_EQ(drawn.back(), "\r\033[K");
}

TEST(ProgressLineTest, DurationsInWordsAPersonReadsAtAGlance) {
    // 59.6 rounds to 60 s and so reads "1 min 0 s"; from an hour on seconds are dropped, 7500 s
    // being 2 h 5 min.
    const std::pair<double, const char*> cases[] = {
        {0.2, "0 s"}, {4.4, "4 s"}, {59.6, "1 min 0 s"}, {200, "3 min 20 s"}, {7500, "2 h 5 min"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(sandbox::durationText(seconds), text) << seconds;
}

// --quiet keeps the seed, a summary and how the run ended; with --json the
// run and end records.
TEST(SandboxStreamTest, QuietRunsSayOnlyTheSeedASummaryAndTheEnd) {
    const SandboxRun text = runSandbox("--quiet --seed 3");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Three lines in all.
    EXPECT_EQ(lineCount(text.out), 3) << text.out;
    EXPECT_EQ(text.out.rfind("seed 3 (replay this run with --seed 3)\n", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("\n5 debris created, 5 removed (5 by the rest rule, 0 by the time rule), 0 left\n"),
              std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nended at "), std::string::npos) << text.out;
    const std::vector<json> lines = jsonLines(runSandbox("--quiet --json --seed 3").out);
    // Just the run and end lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "run");
    EXPECT_EQ(lines[1]["event"], "end");
    EXPECT_EQ(lines[1]["removed"], 5);
}

// A scenario from standard input reads as the same file does, within the
// same size.
TEST(SandboxStreamTest, AScenarioFromStandardInputReadsAsTheFile) {
    // The shipped scenario piped on standard input, then read as a file.
    const std::vector<json> piped = jsonLines(runSandbox("--json --seed 4 --scenario - < " SHIPPED_SCENARIO).out);
    const std::vector<json> read = jsonLines(runSandbox("--json --seed 4 --scenario " SHIPPED_SCENARIO).out);
    ASSERT_FALSE(piped.empty());
    // The run line names the source "standard input", so comparison starts after it.
    EXPECT_EQ(piped[0]["scenario"], "standard input");
    ASSERT_EQ(piped.size(), read.size());
    for (std::size_t i = 1; i < piped.size(); ++i) EXPECT_EQ(piped[i], read[i]);
    const fs::path large = scratchFolder() / "large.toml";
    // 70000 comment characters, over the 65536-byte limit.
    std::ofstream(large) << std::string(70000, '#');
    const SandboxRun refused = runSandbox("--scenario - < " + large.string());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "hulkfall-sim: standard input: more than 65536 bytes; a scenario file may "
                           "hold at most 65536\n");
}

TEST(SandboxStreamTest, TheShippedDefaultScenarioIsTheBuiltInOne) {
    const std::vector<json> builtIn = jsonLines(runSandbox("--json --seed 12").out);
    // --scenario without a file uses the shipped default.
    const std::vector<json> shipped = jsonLines(runSandbox("--json --seed 12 --scenario").out);
    ASSERT_EQ(builtIn.size(), shipped.size());
    ASSERT_FALSE(builtIn.empty());
    // The run line's settings must match the built-in ones.
    for (const char* key : {"step", "time_limit", "spacing_ms", "vessels", "groups", "debris"})
        EXPECT_EQ(builtIn[0][key], shipped[0][key]) << key;
    // The release points follow from the seed alone (the kicks also from the
    // schedule, which a busy machine may miss).
    const std::vector<json> a = eventsNamed(builtIn, "created"), b = eventsNamed(shipped, "created");
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]["position"], b[i]["position"]);
}

// An add-on tree of the test's own, with the built module and whatever
// configuration and mesh a case gives it.
class AddonTreeTest : public ::testing::Test {
protected:
    // A root per test, named after the test under gtest's temp folder and emptied first, so an
    // earlier run's files do not linger. It gets the directories a tree needs and the built module
    // as Modules/Hulkfall.so; each case writes its own configuration.
    void SetUp() override {
        root = fs::path(::testing::TempDir()) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root / "Config" / "Vessels");
        fs::create_directories(root / "Modules");
        fs::create_directories(root / "Meshes");
        fs::copy_file(HULKFALL_MODULE, root / "Modules" / "Hulkfall.so");
    }
    // Writes a file under root, replacing what was there.
    void write(const fs::path& relative, const std::string& text) {
        std::ofstream(root / relative) << text;
    }
    // No progress line, this root, one debris, then the case's own arguments.
    SandboxRun runIn(const std::string& arguments = "") {
        return runSandbox("--no-progress --root " + root.string() + " -n 1 " + arguments);
    }
    fs::path root;
};

TEST_F(AddonTreeTest, ABadScenarioFileIsAUsageErrorNamingFileLineAndKey) {
    // The least configuration a class needs.
    write("Config/Vessels/Hulkfall.cfg", "ClassName = Hulkfall\nModule = Hulkfall\n");
    write("bad.toml", "step = 0.01\n\n[[debris]]\ncount = 2.5\n");
    const SandboxRun run = runSandbox("--scenario " + (root / "bad.toml").string() + " --root " + root.string());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "hulkfall-sim: " + (root / "bad.toml").string() + ":4: debris[0].count: not an integer\n");
    // --scenario without a file looks for the default scenario under root, which this tree lacks.
    const SandboxRun missing = runSandbox("--scenario --root " + root.string());
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("Scenarios/Hulkfall/default.toml: cannot read the scenario file "
                               "(No such file or directory)"),
              std::string::npos) << missing.err;
}

TEST_F(AddonTreeTest, AScenarioFileCreatesItsGroupsWhenItSaysAndWithTheirVelocity) {
    write("Config/Vessels/Hulkfall.cfg", "ClassName = Hulkfall\nModule = Hulkfall\n");
    // Two groups: one debris at 100 m with no spread at once, and two at 50 m, moving up at 20
    // m/s, created at 1 s.
    write("two.toml",
          "time_limit = 3\n[[debris]]\ncount = 1\nrelease = [0, 100, 0]\nspread = 0\n"
          "[[debris]]\ncount = 2\nrelease = [0, 50, 0]\nvelocity = [0, 20, 0]\ncreated_at = 1\n");
    const SandboxRun run = runSandbox("--json --scenario " + (root / "two.toml").string() + " --root " + root.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> lines = jsonLines(run.out);
    const std::vector<json> created = eventsNamed(lines, "created");
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(created[0]["time"], 0);
    EXPECT_EQ(created[0]["position"], json({0, 100, 0}));
    // The first creation is scheduled at the run's first_ms.
    EXPECT_EQ(created[0]["scheduled_ms"], lines[0]["first_ms"]);
    EXPECT_NEAR(created[1]["time"].get<double>(), 1, 1e-9);
    // A group created later has no schedule.
    EXPECT_TRUE(created[1]["scheduled_ms"].is_null());
    EXPECT_EQ(created[2]["velocity"], json({0, 20, 0}));
    EXPECT_TRUE(lines[0]["vessels"].empty());
    EXPECT_EQ(eventsNamed(lines, "end").at(0)["reason"], "time_limit");
}

TEST_F(AddonTreeTest, MissingClassConfigurationIsAnErrorNamingTheFile) {
    // No configuration written at all.
    const SandboxRun run = runIn();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find((root / "Config/Vessels/Hulkfall.cfg").string()), std::string::npos)
        << run.err;
}

TEST_F(AddonTreeTest, MissingModuleKeyIsAnErrorNamingFileAndKey) {
    // ';' turns the Module line into a comment.
    write("Config/Vessels/Hulkfall.cfg", "ClassName = Hulkfall\n; Module = Hulkfall\n");
    const SandboxRun run = runIn();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Hulkfall.cfg: no value for 'Module'"), std::string::npos) << run.err;
}

// Names that are not plain are refused before anything is loaded; the
// first four would reach a loadable copy of the module outside Modules/.
TEST_F(AddonTreeTest, AModuleNameThatIsNotPlainIsRefusedNamingFileLineAndKey) {
    // Copies of the module outside Modules/ and in Modules/sub, so a name let through could load.
    fs::copy_file(HULKFALL_MODULE, root / "Hulkfall.so");
    fs::create_directories(root / "Modules" / "sub");
    fs::copy_file(HULKFALL_MODULE, root / "Modules" / "sub" / "Hulkfall.so");
    const std::string outside = (root / "Hulkfall").string();
    const struct {
        std::string name;
        const char* why;
    } cases[] = {
        {outside, "path separator"},
        {"../Hulkfall", "path separator"},
        {"..Hulkfall", "'..'"},
        {"sub/Hulkfall", "path separator"},
        {"sub\\Hulkfall", "path separator"},
        {"Hulk\x01" "fall", "control character"},
        {std::string(65, 'H'), "longer than 64"},
    };
    for (const auto& c : cases) {
        write("Config/Vessels/Hulkfall.cfg", "ClassName = Hulkfall\nModule = " + c.name + "\n");
        const SandboxRun run = runIn();
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_NE(run.err.find((root / "Config/Vessels/Hulkfall.cfg").string() +
                               ":2: Module: not a plain module name"),
                  std::string::npos)
            << run.err;
        // The message also says what is wrong with the name.
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    }
}

TEST_F(AddonTreeTest, AModuleThatWillNotLoadIsAnErrorAndLeavesNoOutputFile) {
    // A module that has no file.
    write("Config/Vessels/Hulkfall.cfg", "ClassName = Hulkfall\nModule = Nowhere\n");
    const SandboxRun run = runIn("--csv " + (root / "t.csv").string());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find((root / "Modules/Nowhere.so").string()), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root / "t.csv"));
    // Neither the output nor a file with ".partial" appended is left.
    EXPECT_FALSE(fs::exists(root / "t.csv.partial"));
}

// A module that crashes in a step ends the run with exit 70: the files the
// run was writing are gone, and what was at their paths stays.
TEST_F(AddonTreeTest, AModuleCrashLeavesEveryOutputPathAsItWas) {
    if (standin::crashGuardStepsAside())
        GTEST_SKIP() << "under a sanitizer or valgrind, whose own report ends the run";
    // The faulting module, named in the configuration below.
    fs::copy_file(FAULTING_MODULE, root / "Modules" / "Faulting.so");
    write("Config/Vessels/Hulkfall.cfg", "ClassName = Hulkfall\nModule = Faulting\n");
    // A file at the CSV's path before the run, which must survive it.
    write("kept.csv", "yesterday's run\n");
    const SandboxRun run = runIn("--csv " + (root / "kept.csv").string() + " --plot " +
                                 (root / "p.svg").string());
    EXPECT_EQ(run.exitCode, standin::kModuleFaultExitCode) << run.err;
    EXPECT_NE(run.err.find("crashed in clbkPreStep of debris1"), std::string::npos) << run.err;
    EXPECT_EQ(slurp(root / "kept.csv"), "yesterday's run\n");
    // Only directories and kept.csv remain: no p.svg and nothing else.
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "kept.csv")
            << "left behind: " << entry.path();
}

TEST_F(AddonTreeTest, AMalformedMeshIsAWarningNamingFileAndLineAndTheRunGoesOn) {
    write("Config/Vessels/Hulkfall.cfg", "ClassName = Hulkfall\nModule = Hulkfall\n");
    write("Meshes/Hulkfall.msh", "MSHX1\nGROUPS 1\nMATERIAL 0\nTEXTURE 0\nGEOM 3 1\n0 0 0 0 1 0\n");
    const SandboxRun run = runIn();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("warning: mesh of debris1: " + (root / "Meshes/Hulkfall.msh").string() +
                           ":7: expected vertex"),
              std::string::npos)
        << run.err;
    // The run still removes its one debris.
    EXPECT_EQ(eventsNamed(jsonLines(runIn("--json").out), "end").at(0)["removed"], 1);
}

// Bytes that are not UTF-8 in a mesh's material and a scenario file's name
// reach every output as U+FFFD, never raw, and stop nothing.
TEST_F(AddonTreeTest, BytesThatAreNotUtf8ReachEveryOutputAsReplacementCharacters) {
    write("Config/Vessels/Hulkfall.cfg", "ClassName = Hulkfall\nModule = Hulkfall\n");
    std::string mesh = slurp(SHIPPED_MESH);
    // Replaces every occurrence; 13 is the length of "scorched_hull", and the replacement no
    // longer holds it, so the loop ends.
    for (std::size_t at; (at = mesh.find("scorched_hull")) != std::string::npos;)
        mesh.replace(at, 13, "scorched\xffhull");
    write("Meshes/Hulkfall.msh", mesh);
    // A scenario file name with a byte that is not UTF-8.
    const std::string scenario = (root / "bad\xfe.toml").string();
    write("bad\xfe.toml", "[[debris]]\ncount = 1\nrelease = [0, 3, 0]\n");
    const std::string replaced = "\xEF\xBF\xBD";
    const std::string run = "--no-progress --seed 1 --root " + root.string() + " --scenario " + scenario + " ";
    // Neither raw byte may appear in an output.
    const auto clean = [&](const std::string& text) {
        EXPECT_EQ(text.find('\xff'), std::string::npos);
        EXPECT_EQ(text.find('\xfe'), std::string::npos);
    };
    const SandboxRun timeline = runSandbox(run);
    ASSERT_EQ(timeline.exitCode, 0) << timeline.err;
    clean(timeline.out);
    // The timeline names the scenario with the replacement character.
    EXPECT_NE(timeline.out.find("scenario " + root.string() + "/bad" + replaced + ".toml"), std::string::npos);
    const SandboxRun json = runSandbox(run + "--json");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    clean(json.out);
    // The scenario minus its last six bytes, the bad byte and ".toml", then the replacement and
    // ".toml".
    EXPECT_EQ(jsonLines(json.out).at(0)["scenario"], scenario.substr(0, scenario.size() - 6) + replaced + ".toml");
    const SandboxRun record = runSandbox(run + "--quiet --record " + (root / "r.jsonl").string());
    ASSERT_EQ(record.exitCode, 0) << record.err;
    const std::string recorded = slurp(root / "r.jsonl");
    clean(recorded);
    // The record holds the material's name with the replacement character.
    EXPECT_NE(recorded.find("scorched" + replaced + "hull"), std::string::npos);
    // The page's viewer and program are copied from the build tree's "share", two levels above the
    // program.
    if (VIEWER_BUILT) {
        // The page's viewer and program, from the build's tree.
        fs::copy(fs::path(HULKFALL_SIM).parent_path().parent_path() / "share", root / "share",
                 fs::copy_options::recursive);
        const SandboxRun page = runSandbox(run + "--quiet --html " + (root / "p.html").string());
        EXPECT_EQ(page.exitCode, 0) << page.err;
        EXPECT_TRUE(fs::exists(root / "p.html"));
    }
}

TEST_F(AddonTreeTest, AMissingMeshIsOneWarningHoweverManyDebrisUseItAndTheRunGoesOn) {
    write("Config/Vessels/Hulkfall.cfg", "ClassName = Hulkfall\nModule = Hulkfall\n");
    // Four debris all use the one missing mesh.
    const SandboxRun run = runSandbox("-n 4 --root " + root.string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string warning = "Meshes/Hulkfall.msh: cannot read the mesh file";
    const std::size_t first = run.err.find(warning);
    EXPECT_NE(first, std::string::npos) << run.err;
    // No second warning after the first.
    EXPECT_EQ(run.err.find(warning, first + 1), std::string::npos) << run.err;
}

}  // namespace
