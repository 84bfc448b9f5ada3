// hulkfall-sim's outputs as a careful tool writes them: what is at a path is
// written through or replaced whole, never clobbered; every failure to write
// is reported; an interrupted run leaves nothing behind. Every case works in
// a scratch folder of its own; /dev/full is the one system path written to.
#include "sandbox_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr const char* kCsvHeader = "time_s,vessel,x_m,altitude_m,z_m,speed_m_s\n";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Names in the folder other than the ones expected there.
std::vector<std::string> strayFiles(const fs::path& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end() &&
            !startsWith(name, "run"))  // runSandbox's own captures
            stray.push_back(name);
    }
    return stray;
}

TEST(SandboxOutputTest, ThroughASymbolicLinkTheTargetIsReplacedAndTheLinkStays) {
    const fs::path folder = scratchFolder();
    fs::create_directories(folder / "elsewhere");
    std::ofstream(folder / "elsewhere" / "target.csv") << "stale\n";
    fs::create_symlink("elsewhere/target.csv", folder / "link.csv");
    const SandboxRun run = runSandbox("--seed 1 -n 2 --csv " + (folder / "link.csv").string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.csv")));
    EXPECT_TRUE(startsWith(slurp(folder / "elsewhere" / "target.csv"), kCsvHeader));
    EXPECT_EQ(strayFiles(folder, {"elsewhere", "link.csv"}), std::vector<std::string>{});
    EXPECT_EQ(strayFiles(folder / "elsewhere", {"target.csv"}), std::vector<std::string>{});
}

TEST(SandboxOutputTest, AFifoIsWrittenInPlaceAndStaysAFifo) {
    const fs::path fifo = scratchFolder() / "stream.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::future<std::string> reader = std::async(std::launch::async, [&] { return slurp(fifo); });
    const SandboxRun run = runSandbox("--seed 1 -n 2 --csv " + fifo.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(startsWith(reader.get(), kCsvHeader));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(strayFiles(scratchFolder(), {"stream.csv"}), std::vector<std::string>{});
}

// The null device, reached through a link of the test's own: written in
// place, never replaced, the link left as it was.
TEST(SandboxOutputTest, ACharacterDeviceIsWrittenAndNeverReplaced) {
    const fs::path device = scratchFolder() / "null";
    fs::create_symlink("/dev/null", device);
    const SandboxRun run = runSandbox("--seed 1 -n 2 --csv " + device.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(device)));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(strayFiles(scratchFolder(), {"null"}), std::vector<std::string>{});
}

TEST(SandboxOutputTest, DashIsStandardOutputAndTheTimelineStepsAside) {
    const SandboxRun run = runSandbox("--seed 1 -n 2 --csv -");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(startsWith(run.out, kCsvHeader)) << run.out.substr(0, 300);
    EXPECT_TRUE(startsWith(run.err, "hulkfall-sim: seed 1\n")) << run.err;
    EXPECT_FALSE(fs::exists("-"));
    EXPECT_EQ(runSandbox("--json --csv -").exitCode, 2);
}

TEST(SandboxOutputTest, AFailedRunLeavesTheOldFileAsItWas) {
    const fs::path root = scratchFolder() / "empty-root";
    fs::create_directories(root);
    const fs::path csv = scratchFolder() / "kept.csv";
    std::ofstream(csv) << "yesterday's run\n";
    const SandboxRun run = runSandbox("--root " + root.string() + " --csv " + csv.string());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(slurp(csv), "yesterday's run\n");
    EXPECT_EQ(strayFiles(scratchFolder(), {"kept.csv", "empty-root"}), std::vector<std::string>{});
}

// A later output that cannot be written leaves an earlier one, which was
// written whole, unpublished: the old file stays.
TEST(SandboxOutputTest, ALaterOutputThatFailsLeavesAnEarlierOneAsItWas) {
    const fs::path csv = scratchFolder() / "kept.csv";
    std::ofstream(csv) << "yesterday's run\n";
    const SandboxRun run = runSandbox("--seed 1 --csv " + csv.string() + " --record /dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("/dev/full: No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ(slurp(csv), "yesterday's run\n");
    EXPECT_EQ(strayFiles(scratchFolder(), {"kept.csv"}), std::vector<std::string>{});
}

// A link to a file not yet there: the target is made when the run succeeds,
// and not at all when it fails.
TEST(SandboxOutputTest, ADanglingLinkGetsItsTargetOnlyFromARunThatSucceeds) {
    const fs::path folder = scratchFolder();
    fs::create_directories(folder / "elsewhere" / "empty-root");
    fs::create_symlink("elsewhere/new.csv", folder / "link.csv");
    const std::string csv = " --csv " + (folder / "link.csv").string();
    EXPECT_EQ(runSandbox("--root " + (folder / "elsewhere" / "empty-root").string() + csv).exitCode, 1);
    EXPECT_FALSE(fs::exists(folder / "elsewhere" / "new.csv"));
    EXPECT_EQ(strayFiles(folder / "elsewhere", {"empty-root"}), std::vector<std::string>{});
    EXPECT_EQ(runSandbox("--seed 1 -n 2" + csv).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.csv")));
    EXPECT_TRUE(startsWith(slurp(folder / "elsewhere" / "new.csv"), kCsvHeader));
    EXPECT_EQ(strayFiles(folder / "elsewhere", {"empty-root", "new.csv"}), std::vector<std::string>{});
}

struct UsageCase {
    const char* name;
    std::string (*arguments)(const fs::path& folder);
    const char* message;
    bool needsViewer = false;
    int exitCode = 2;  // 1 where the system refuses, as it would refuse the shell
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class OutputUsageTest : public ::testing::TestWithParam<UsageCase> {};

// Refused before anything runs: one line, nothing written; exit 2 for the
// sandbox's own rules, 1 for the system's refusal. The
// folder holds a scenario and an add-on tree's class configuration, which
// the run would read.
TEST_P(OutputUsageTest, IsRefusedBeforeTheRun) {
    if (GetParam().needsViewer && !VIEWER_BUILT)
        GTEST_SKIP() << "the viewer was not built: --html is refused before its file is looked at";
    const fs::path folder = scratchFolder();
    fs::create_directories(folder / "dir");
    std::ofstream(folder / "same.csv") << "kept\n";
    fs::create_symlink("same.csv", folder / "alias.csv");
    fs::copy_file(SHIPPED_SCENARIO, folder / "s.toml");
    fs::create_directories(folder / "tree" / "Config" / "Vessels");
    std::ofstream(folder / "tree" / "Config" / "Vessels" / "Hulkfall.cfg") << "ClassName = Hulkfall\n";
    const SandboxRun run = runSandbox(GetParam().arguments(folder));
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(slurp(folder / "same.csv"), "kept\n");
    EXPECT_EQ(slurp(folder / "s.toml"), slurp(SHIPPED_SCENARIO));
    EXPECT_EQ(slurp(folder / "tree" / "Config" / "Vessels" / "Hulkfall.cfg"), "ClassName = Hulkfall\n");
    EXPECT_EQ(strayFiles(folder, {"dir", "same.csv", "alias.csv", "s.toml", "tree"}),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputUsageTest,
    ::testing::Values(
        UsageCase{"SamePathTwice",
                  [](const fs::path& f) { return "--csv " + (f / "same.csv").string() + " --plot " + (f / "same.csv").string(); },
                  "name the same file"},
        UsageCase{"SameNewFileBySpelling",
                  [](const fs::path& f) { return "--csv " + (f / "new.csv").string() + " --plot " + (f / "dir/../new.csv").string(); },
                  "name the same file"},
        UsageCase{"LinkAndTarget",
                  [](const fs::path& f) { return "--csv " + (f / "alias.csv").string() + " --plot " + (f / "same.csv").string(); },
                  "name the same file"},
        UsageCase{"BothOnStandardOutput", [](const fs::path&) { return std::string("--csv - --plot -"); },
                  "name the same file"},
        UsageCase{"Directory", [](const fs::path& f) { return "--csv " + (f / "dir").string(); },
                  "is a directory"},
        UsageCase{"RecordToADirectory", [](const fs::path& f) { return "--record " + (f / "dir").string(); },
                  "is a directory"},
        UsageCase{"PageAndRecordOneFile",
                  [](const fs::path& f) { return "--record " + (f / "same.csv").string() + " --html " + (f / "same.csv").string(); },
                  "name the same file"},
        UsageCase{"PageInAFolderThatIsNot",
                  [](const fs::path& f) { return "--html " + (f / "none" / "page.html").string(); },
                  "page.html: No such file or directory", true, 1},
        // The system's refusal, as the shell's for a redirection: exit 1.
        UsageCase{"PlotInAFolderThatIsNot",
                  [](const fs::path&) { return std::string("--plot /nonexistent/dir/plot.svg"); },
                  "/nonexistent/dir/plot.svg: No such file", false, 1},
        UsageCase{"TheScenarioItReads",
                  [](const fs::path& f) { return "--scenario " + (f / "s.toml").string() + " --csv " + (f / "s.toml").string(); },
                  "is the scenario the run reads (--csv)"},
        UsageCase{"TheClassConfigurationItReads",
                  [](const fs::path& f) { return "--root " + (f / "tree").string() + " --record " + (f / "tree/Config/Vessels/Hulkfall.cfg").string(); },
                  "is the class configuration the run reads (--record)"},
        UsageCase{"TheProgramItself", [](const fs::path&) { return std::string("--csv ") + HULKFALL_SIM; },
                  "is a file of the running program: its executable or a library it loaded (--csv)"},
        UsageCase{"ALibraryTheProgramLoaded",
                  [](const fs::path&) {
                      return "--plot " + (fs::path(HULKFALL_SIM).parent_path().parent_path() / "standin" /
                                          "libstandin_host.so").string();
                  },
                  "is a file of the running program: its executable or a library it loaded (--plot)"},
        UsageCase{"TheStandardInputTheScenarioCameFrom",
                  [](const fs::path& f) { return "--scenario - --csv " + (f / "s.toml").string() + " < " + (f / "s.toml").string(); },
                  "is standard input, which the scenario was read from (--csv)"},
        UsageCase{"AnEmptyPath", [](const fs::path&) { return std::string("--plot ''"); },
                  "--plot: no file named"},
        UsageCase{"PageWithoutTheViewer",
                  [](const fs::path& f) { return "--root " + (f / "dir").string() + " --html " + (f / "page.html").string(); },
                  "--html is not available"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// A file the run replaces keeps what its user set, or is not replaced:
// what the user may not write is refused as the shell refuses it, a
// replaced file keeps its mode, owner and group, and a file with other
// names is refused, since a replaced name would part from the others.
// Run as root, the refusal is tried as the unprivileged user nobody.
struct KeptFileCase {
    const char* name;
    mode_t mode;
    bool ownedByNobody;      // the file's owner and group: nobody's, or the runner's
    bool runAsNobody;        // as root, the run itself is nobody's
    bool secondName;         // the file has a hard link, h2
    int whoRuns;             // 0: anyone; 1: root only; -1: anyone but root
    int exitCode;
    const char* message;     // on standard error, when refused
};

void PrintTo(const KeptFileCase& c, std::ostream* out) { *out << c.name; }

class KeptFileTest : public ::testing::TestWithParam<KeptFileCase> {};

TEST_P(KeptFileTest, KeepsWhatTheUserSet) {
    const KeptFileCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    if ((c.ownedByNobody || c.runAsNobody || c.whoRuns > 0) && !root)
        GTEST_SKIP() << "this case is root's, who may give files to another user";
    if (c.whoRuns < 0 && root) GTEST_SKIP() << "root may write any file; the case above runs as nobody";
    const fs::path folder = scratchFolder();
    fs::permissions(folder, fs::perms::all);  // nobody may make its temporary file here
    const fs::path file = folder / "h1.csv";
    { std::ofstream(file) << "old\n"; }
    if (c.secondName) fs::create_hard_link(file, folder / "h2.csv");
    constexpr uid_t kNobody = 65534;
    if (c.ownedByNobody) {
        ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::string as = c.runAsNobody && root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command = as + HULKFALL_SIM + " --seed 1 -n 2 --quiet --csv " + file.string() + " >" +
                                (folder / "out").string() + " 2>" + (folder / "err").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << slurp(folder / "err");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (c.exitCode == 0) {
        EXPECT_TRUE(startsWith(slurp(file), kCsvHeader));
    } else {
        EXPECT_EQ(slurp(file), "old\n");
        EXPECT_NE(slurp(folder / "err").find(c.message), std::string::npos) << slurp(folder / "err");
    }
    if (c.secondName) {
        EXPECT_EQ(slurp(folder / "h2.csv"), slurp(file));
    }
    EXPECT_TRUE(strayFiles(folder, {"h1.csv", "h2.csv", "out", "err"}).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeptFileTest,
    ::testing::Values(
        KeptFileCase{"ReadOnlyIsRefused", 0444, true, true, false, 1, 1, "h1.csv: Permission denied"},
        KeptFileCase{"ReadOnlyOfYourOwnIsRefused", 0444, false, false, false, -1, 1, "h1.csv: Permission denied"},
        // As `echo x > ro.csv` does for root.
        KeptFileCase{"RootWritesAReadOnlyFile", 0444, false, false, false, 1, 0, ""},
        KeptFileCase{"ModeOwnerAndGroupStay", 0640, true, false, false, 1, 0, ""},
        KeptFileCase{"ModeStays", 0600, false, false, false, 0, 0, ""},
        KeptFileCase{"ASecondNameIsRefused", 0644, false, false, true, 0, 2, "has other names (hard links)"}),
    [](const ::testing::TestParamInfo<KeptFileCase>& info) { return std::string(info.param.name); });

struct FullCase {
    const char* arguments;
    const char* stdoutTo;
    const char* message;
    const char* closing;  // how standard output's last line begins, where it is kept
};

void PrintTo(const FullCase& c, std::ostream* out) {
    *out << c.arguments << (*c.stdoutTo ? " > " : "") << c.stdoutTo;
}

class WriteFailureTest : public ::testing::TestWithParam<FullCase> {};

TEST_P(WriteFailureTest, IsOneLineNamingThePathAndExitOne) {
    const SandboxRun run = runSandbox(GetParam().arguments, GetParam().stdoutTo);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    if (*GetParam().closing) {
        ASSERT_GE(run.out.size(), 2u);
        const std::string closing = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
        EXPECT_TRUE(startsWith(closing, GetParam().closing)) << closing;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DevFull, WriteFailureTest,
    ::testing::Values(FullCase{"--seed 1", "/dev/full", "standard output: No space left on device", ""},
                      FullCase{"--seed 1 --json", "/dev/full", "standard output: No space left on device", ""},
                      FullCase{"--help", "/dev/full", "standard output: No space left on device", ""},
                      FullCase{"--version", "/dev/full", "standard output: No space left on device", ""},
                      // The CSV fails at its first line, before the first creation:
                      // the closing line still tells the five debris asked for.
                      FullCase{"--seed 1 --csv /dev/full", "", "/dev/full: No space left on device",
                               "stopped at 0.00 s, as an output failed: 0 of 5 debris created, 0 left"},
                      FullCase{"--seed 1 --plot /dev/full", "", "/dev/full: No space left on device", ""},
                      FullCase{"--seed 1 --record /dev/full", "", "/dev/full: No space left on device", ""}));

// A run killed outright leaves its temporary file; the next run that writes
// the same path removes it, and only the files of processes that are gone.
TEST(SandboxOutputTest, ALaterRunRemovesTheTemporaryFilesOfRunsThatAreGone) {
    const fs::path folder = scratchFolder();
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string ofGone = ".a.csv." + std::to_string(gone) + ".Ab12Cd";
    const std::string ofLiving = ".a.csv." + std::to_string(getpid()) + ".Ef34Gh";  // this test's: alive
    for (const std::string& name : {ofGone, ofLiving, std::string(".b.csv.1.Ij56Kl")})
        std::ofstream(folder / name) << "left\n";
    const SandboxRun run = runSandbox("--seed 1 -n 1 --quiet --csv " + (folder / "a.csv").string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(folder / ofGone));
    EXPECT_TRUE(fs::exists(folder / ofLiving));
    EXPECT_TRUE(fs::exists(folder / ".b.csv.1.Ij56Kl"));  // another path's: not this run's to judge
    EXPECT_TRUE(startsWith(slurp(folder / "a.csv"), kCsvHeader));
}

// A standard stream the program is started without never becomes an
// output's: the files hold what they should, and what was meant for the
// closed stream fails as a write to it would.
struct ClosedStreamCase {
    const char* name;
    const char* arguments;     // in the scratch folder, where a.csv holds "old"
    const char* redirections;  // the shell's; 1 and 2 go to out and err unless closed here
    int exitCode;
    const char* csv;           // how a.csv must begin afterwards
    const char* record;        // how r.jsonl must begin, if the run writes it
    const char* err;           // what standard error must hold, if it is open
};

void PrintTo(const ClosedStreamCase& c, std::ostream* out) { *out << c.arguments << " " << c.redirections; }

class ClosedStreamTest : public ::testing::TestWithParam<ClosedStreamCase> {};

TEST_P(ClosedStreamTest, NeverBecomesAnOutputs) {
    const ClosedStreamCase& c = GetParam();
    const fs::path folder = scratchFolder();
    { std::ofstream(folder / "a.csv") << "old\n"; }
    const std::string command = "cd " + folder.string() + " && " + std::string(HULKFALL_SIM) + " " +
                                c.arguments + " " + c.redirections;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    EXPECT_TRUE(startsWith(slurp(folder / "a.csv"), c.csv)) << slurp(folder / "a.csv").substr(0, 200);
    if (*c.record) {
        EXPECT_TRUE(startsWith(slurp(folder / "r.jsonl"), c.record)) << slurp(folder / "r.jsonl").substr(0, 200);
    }
    if (*c.err) {
        EXPECT_NE(slurp(folder / "err").find(c.err), std::string::npos) << slurp(folder / "err");
    }
    EXPECT_TRUE(strayFiles(folder, {"a.csv", "r.jsonl", "out", "err"}).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedStreamTest,
    ::testing::Values(
        ClosedStreamCase{"Output", "--seed 1 -n 2 --csv a.csv", ">&- 2>err", 1, "old\n", "",
                         "hulkfall-sim: standard output: Bad file descriptor"},
        ClosedStreamCase{"OutputWithTheRecord", "--seed 1 -n 2 --csv a.csv --record r.jsonl --quiet", ">&- 2>err", 1,
                         "old\n", "", "standard output: Bad file descriptor"},
        // The seed line goes to standard error when the CSV is on standard output.
        ClosedStreamCase{"Error", "--seed 1 -n 2 --csv - --record r.jsonl", ">out 2>&-", 0, "old\n",
                         "{\"format\":\"hulkfall-run-record\"", ""}),
    [](const ::testing::TestParamInfo<ClosedStreamCase>& info) { return std::string(info.param.name); });

// Starts the sandbox directly, so that a signal reaches it and not a shell,
// with its standard output going to a file.
pid_t spawnSandbox(std::vector<std::string> arguments, const std::string& stdoutTo = "/dev/null",
                   const std::string& stderrTo = "") {
    arguments.insert(arguments.begin(), HULKFALL_SIM);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!stderrTo.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderrTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    posix_spawn(&pid, HULKFALL_SIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits, however long it takes, until the folder holds a file the run made
// besides those expected there, or the run has ended; false in the second case.
bool waitForTemporary(const fs::path& folder, const std::vector<std::string>& expected, pid_t pid) {
    while (strayFiles(folder, expected).empty()) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The FIFO's reader takes 100 bytes and leaves while the run goes on: the
// CSV fails, named, and the run stops; standard output keeps its lines up
// to then and a closing line, and the plot is not put in place.
TEST(SandboxOutputTest, AFifoWhoseReaderLeavesFailsThatOutputAndTheRunSaysSo) {
    const fs::path folder = scratchFolder();
    const fs::path fifo = folder / "ff", out = folder / "o.txt", err = folder / "err";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened before the run, the FIFO has its reader waiting for the first line.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const pid_t pid = spawnSandbox({"-n", "200", "--seed", "1", "--csv", fifo.string(), "--plot",
                                    (folder / "p.svg").string()},
                                   out.string(), err.string());
    ASSERT_GT(pid, 0);
    char taken[100];
    std::size_t got = 0;
    while (got < sizeof taken) {
        pollfd ready{reader, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 60000), 1) << "no CSV within a minute";
        const ssize_t n = read(reader, taken + got, sizeof taken - got);
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    close(reader);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string lines = slurp(out), told = slurp(err);
    EXPECT_TRUE(startsWith(lines, "seed 1 (replay this run with --seed 1)")) << lines;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), '\n');
    const std::string closing = lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
    EXPECT_TRUE(startsWith(closing, "stopped at ")) << closing;
    EXPECT_NE(closing.find("as an output failed: "), std::string::npos) << closing;
    EXPECT_NE(told.find(fifo.string() + ": Broken pipe (its reader went away)\n"), std::string::npos) << told;
    EXPECT_NE(told.find("--plot " + (folder / "p.svg").string() + " was not written"), std::string::npos) << told;
    EXPECT_EQ(strayFiles(folder, {"ff", "o.txt", "err"}), std::vector<std::string>{});
}

class InterruptTest : public ::testing::TestWithParam<int> {};

// The CSV goes through a link to another folder: its temporary file sits
// beside the target, where the rename into place cannot cross filesystems.
// On the wall clock, the run spends half a minute making its debris a second
// apart, with its outputs open and little written: the signal comes within
// that.
TEST_P(InterruptTest, RemovesTheTemporaryFilesAndExitsWithTheSignalsCode) {
    const fs::path folder = scratchFolder();
    fs::create_directories(folder / "elsewhere");
    std::ofstream(folder / "elsewhere" / "t.csv") << "kept\n";
    fs::create_symlink("elsewhere/t.csv", folder / "link.csv");
    const std::string errors = folder.string() + ".err";
    const pid_t pid = spawnSandbox({"--wall-clock", "-n", "30", "--spacing-ms", "1000", "--time-limit", "1", "--csv",
                                    (folder / "link.csv").string(), "--plot", (folder / "p.svg").string()},
                                   "/dev/null", errors);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForTemporary(folder / "elsewhere", {"t.csv"}, pid)) << "the run ended first";
    ASSERT_TRUE(waitForTemporary(folder, {"elsewhere", "link.csv"}, pid)) << "the run ended first";
    EXPECT_EQ(strayFiles(folder, {"elsewhere", "link.csv"}).size(), 1u);  // the plot's alone
    kill(pid, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
    EXPECT_EQ(strayFiles(folder, {"elsewhere", "link.csv"}), std::vector<std::string>{});
    EXPECT_EQ(strayFiles(folder / "elsewhere", {"t.csv"}), std::vector<std::string>{});
    EXPECT_EQ(slurp(folder / "elsewhere" / "t.csv"), "kept\n");
    // Standard error tells what became of each output.
    const std::string told = slurp(errors);
    for (const std::string& output : {"--csv " + (folder / "link.csv").string(), "--plot " + (folder / "p.svg").string()})
        EXPECT_NE(told.find("hulkfall-sim: " + output + " was not written; the path is as it was (the run was interrupted)\n"),
                  std::string::npos) << told;
}

// Interrupted while it makes its debris, the run still says what it said
// and how it ended, in whole lines: the last one tells the interruption.
TEST_P(InterruptTest, TheRunSaysWhatItHadSaidAndThatItWasInterrupted) {
    const fs::path folder = scratchFolder();
    const fs::path out = folder / "lines.json";
    const pid_t pid = spawnSandbox({"--json", "--wall-clock", "-n", "30", "--spacing-ms", "1000", "--plot",
                                    (folder / "p.svg").string()},
                                   out.string());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForTemporary(folder, {"lines.json"}, pid)) << "the run ended first";
    kill(pid, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
    const std::string text = slurp(out);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<nlohmann::json> lines = jsonLines(text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front()["event"], "run");
    EXPECT_EQ(lines.back()["event"], "end");
    EXPECT_EQ(lines.back()["reason"], "interrupted");
    EXPECT_EQ(strayFiles(folder, {"lines.json"}), std::vector<std::string>{});
}

// Whether a signal waits to be taken by the process (/proc's SigPnd and
// ShdPnd, in hexadecimal masks).
bool signalPending(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            std::stoull(line.substr(7), nullptr, 16) != 0)
            return true;
    return false;
}

// A run stalled on an output cannot reach its next step: a second signal
// ends it at once, leaving no temporary file.
TEST_P(InterruptTest, ASecondSignalEndsTheRunAtOnce) {
    const fs::path folder = scratchFolder();
    const fs::path fifo = folder / "stalled.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never read
    ASSERT_GE(reader, 0);
    const fs::path out = folder / "lines.json";
    const pid_t pid = spawnSandbox({"--json", "--alone", "-n", "1", "--time-limit", "1000", "--csv",
                                    fifo.string(), "--plot", (folder / "p.svg").string()},
                                   out.string());
    ASSERT_GT(pid, 0);
    // Stalled for good once the FIFO is full: the process sleeps in a write.
    for (std::string state; state != "S";) {
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run ended first";
        std::ifstream stat("/proc/" + std::to_string(pid) + "/wchan");
        std::getline(stat, state);
        state = state.find("pipe") != std::string::npos ? "S" : "";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Signals of one kind do not queue: the second is sent once the first
    // has been taken, and is no longer pending.
    kill(pid, GetParam());
    while (signalPending(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(reader);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
    EXPECT_EQ(slurp(out).find("\"end\""), std::string::npos) << "the run went on to its end";
    EXPECT_EQ(strayFiles(folder, {"lines.json", "stalled.csv"}), std::vector<std::string>{});
}

// Whether the process has its own handler for the signal (/proc's SigCgt).
bool signalCaught(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// A FIFO that nobody opens for reading keeps the run waiting before it
// starts; the first signal ends the wait, naming the output. Sent once the
// handlers are in place, it comes before or during the wait: either way
// the run must end, and a minute without an end is the verdict.
TEST_P(InterruptTest, WaitingForAFifosReaderEndsAtTheFirstSignal) {
    const fs::path folder = scratchFolder();
    const fs::path fifo = folder / "ff", err = folder / "err";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = spawnSandbox({"--seed", "1", "--record", fifo.string()}, "/dev/null", err.string());
    ASSERT_GT(pid, 0);
    while (!signalCaught(pid, GetParam())) {
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run ended first";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, GetParam());
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            FAIL() << "still waiting for a reader after the signal";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
    EXPECT_EQ(slurp(err), "hulkfall-sim: --record " + fifo.string() + ": interrupted while waiting for a reader\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
