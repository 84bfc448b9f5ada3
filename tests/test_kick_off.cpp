// The debris's kick-off at creation. The module seeds the C library's
// generator from its own clock; the test program holds that clock still
// and watches the generator through the probes it exports.
#include <cmath>
#include <cstdlib>
#include <set>

#include "libc_probes.h"
#include "module_test.h"

namespace {

constexpr long long kLoadedAtMs = 5'000'000;  // the steady clock's reading at load

// The direction a debris created at this module-clock reading must get.
VECTOR3 predictedDirection(unsigned seed) {
    std::srand(seed);
    const int x = std::rand() % 10 - 4;
    const int y = std::rand() % 10 - 4;
    const int z = std::rand() % 10 - 4;
    return {double(x), double(y), double(z)};
}

class KickOffTest : public ModuleTest {
protected:
    // Holds the steady clock at the moment the module is loaded.
    virtual void holdLoadTime() { libc_probes::holdSteadyClock(kLoadedAtMs); }
    void SetUp() override {
        holdLoadTime();
        ModuleTest::SetUp();
    }
    void TearDown() override {
        ModuleTest::TearDown();
        libc_probes::watchGenerator(nullptr);
        libc_probes::releaseSteadyClock();
    }

    // Creates a debris while the load clock reads the given milliseconds.
    OBJHANDLE createAt(const std::string& name, long long moduleClockMs) {
        libc_probes::holdSteadyClock(kLoadedAtMs + moduleClockMs);
        return create(name);
    }

    // The burst's and the trail's setup as the host keeps them.
    std::vector<standin::ThrusterView> thrusters(OBJHANDLE debris) {
        return host.thrusters(*host.find(debris));
    }
    std::string burstDirection(OBJHANDLE debris) {
        return standin::formatVector(thrusters(debris).at(0).direction);
    }

    // The seed of the generator calls made while creating one debris.
    std::string seedCallCreating(const std::string& name) {
        libc_probes::clearGeneratorCalls();
        libc_probes::watchGenerator(&host.log());
        create(name);
        libc_probes::watchGenerator(nullptr);
        const auto& calls = libc_probes::generatorCalls();
        return calls.empty() ? "no call" : calls.front().text;
    }
};

TEST_F(KickOffTest, KickOffRefusesFocusBeforeDrawingThenOpensBothThrusters) {
    libc_probes::clearGeneratorCalls();
    libc_probes::watchGenerator(&host.log());
    OBJHANDLE debris = createAt("debris", 1234);
    libc_probes::watchGenerator(nullptr);
    const VECTOR3 d = predictedDirection(1234);
    EXPECT_EQ(callsDuring(debris, standin::Operation::clbkPostCreation),
              (std::vector<std::string>{
                  "SetEnableFocus(false)", "SetThrusterDir(T1, " + standin::formatVector(d) + ")",
                  "SetThrusterLevel(T1, 1)", "SetThrusterLevel(T2, 1)"}));
    // The generator is seeded and drawn from right after SetEnableFocus.
    const std::vector<standin::Call>& log = host.log().calls();
    std::size_t focus = 0;
    while (focus < log.size() && log[focus].operation != standin::Operation::SetEnableFocus) ++focus;
    std::vector<std::string> drawn;
    for (const libc_probes::GeneratorCall& call : libc_probes::generatorCalls()) {
        drawn.push_back(call.text);
        EXPECT_EQ(call.logPosition, focus + 1) << call.text;
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"srand(1234)", "rand()", "rand()", "rand()"}));
    EXPECT_FALSE(host.find(debris)->focusEnabled);
}

TEST_F(KickOffTest, SeedIsWholeMillisecondsSinceLoad) {
    // The held clock reads 999999 ns past each millisecond: rounding shows.
    for (long long ms : {0LL, 1LL, 59'999LL, 3'600'000LL}) {
        libc_probes::holdSteadyClock(kLoadedAtMs + ms);
        EXPECT_EQ(seedCallCreating("debris" + std::to_string(ms)),
                  "srand(" + std::to_string(ms) + ")");
    }
}

// Loaded 0.6 ms into a millisecond and asked 1 234.5 ms later, the clock
// reads 1 234: whole milliseconds of the elapsed time, not the difference of
// two readings each cut to whole milliseconds (which would give 1 235).
class SubMillisecondLoadTest : public KickOffTest {
protected:
    static constexpr long long kLoadedAtNs = 5'000'000'600'000;
    void holdLoadTime() override { libc_probes::holdSteadyClockNanoseconds(kLoadedAtNs); }
};

TEST_F(SubMillisecondLoadTest, TheClockCutsTheElapsedTimeNotEachReading) {
    const struct {
        long long elapsedNs;
        const char* seedCall;
    } cases[] = {{1'234'500'000, "srand(1234)"}, {999'999, "srand(0)"}, {1'000'000, "srand(1)"},
                 {400'000, "srand(0)"}};
    for (const auto& c : cases) {
        libc_probes::holdSteadyClockNanoseconds(kLoadedAtNs + c.elapsedNs);
        EXPECT_EQ(seedCallCreating("debris" + std::to_string(c.elapsedNs)), c.seedCall)
            << c.elapsedNs << " ns after load";
    }
}

TEST_F(KickOffTest, DirectionIsTheUnnormalisedDrawForTheMillisecond) {
    std::set<int> seen[3];
    bool sawLongerThanOne = false;
    for (long long ms = 0; ms < 400; ++ms) {
        OBJHANDLE debris = createAt("debris" + std::to_string(ms), ms);
        const VECTOR3 expected = predictedDirection(static_cast<unsigned>(ms));
        const std::vector<standin::ThrusterView> v = thrusters(debris);
        const VECTOR3 burst = v.at(0).direction;
        ASSERT_EQ(standin::formatVector(burst), standin::formatVector(expected)) << "ms " << ms;
        seen[0].insert(int(burst.x));
        seen[1].insert(int(burst.y));
        seen[2].insert(int(burst.z));
        sawLongerThanOne |= std::sqrt(burst.x * burst.x + burst.y * burst.y + burst.z * burst.z) > 1.5;
        EXPECT_EQ(standin::formatVector(v.at(1).direction), "(1, 0, 0)");
        EXPECT_EQ(v.at(0).level, 1);
        EXPECT_EQ(v.at(1).level, 1);
        host.destroyVessel(debris);
    }
    const std::set<int> range = {-4, -3, -2, -1, 0, 1, 2, 3, 4, 5};
    for (const std::set<int>& component : seen) EXPECT_EQ(component, range);
    EXPECT_TRUE(sawLongerThanOne);
}

TEST_F(KickOffTest, TwoCreationsInTheSameMillisecondGetTheSameDirection) {
    OBJHANDLE first = createAt("first", 777);
    OBJHANDLE second = createAt("second", 777);
    OBJHANDLE later = createAt("later", 778);
    EXPECT_EQ(burstDirection(second), burstDirection(first));
    EXPECT_EQ(burstDirection(later), standin::formatVector(predictedDirection(778)));
}

TEST_F(KickOffTest, TheDirectionMayBeZero) {
    unsigned seed = 0;
    while (standin::formatVector(predictedDirection(seed)) != "(0, 0, 0)") ++seed;
    OBJHANDLE debris = createAt("debris", seed);
    EXPECT_EQ(burstDirection(debris), "(0, 0, 0)");
    EXPECT_EQ(thrusters(debris).at(0).level, 1);
}

}  // namespace
