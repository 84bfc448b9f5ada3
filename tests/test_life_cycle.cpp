// The debris's life after its kick-off: the two removal rules and the
// step total, driven through the host's step loop.
#include <cmath>
#include <limits>

#include "module_test.h"

namespace {

class LifeCycleTest : public ModuleTest {
protected:
    // A vessel counts as gone once the host no longer finds its handle.
    bool gone(OBJHANDLE debris) const { return host.find(debris) == nullptr; }

    // Scripts what the host reports to this debris for GroundContact and GetAirspeed; the ASSERT
    // only leaves this helper, so callers go on after a failure.
    void rest(OBJHANDLE debris, bool onGround, double airspeed) {
        ASSERT_TRUE(host.script().report(debris, onGround, airspeed));
    }

    // Steps until the vessel is gone; the 1-based step in which it went, or 0.
    int stepsUntilGone(OBJHANDLE debris, double stepLength, int limit) {
        // The check follows each step, so a removal requested during step k returns k.
        for (int step = 1; step <= limit; ++step) {
            host.step(stepLength);
            if (gone(debris)) return step;
        }
        return 0;
    }
};

struct RestCase {
    const char* label;
    bool onGround;
    bool otherVessel;
    double airspeed;
    // The exact host calls the debris makes during its clbkPreStep, in order.
    std::vector<std::string> preStepCalls;
};
void PrintTo(const RestCase& c, std::ostream* out) { *out << c.label; }

// The debris removes itself by asking for its own handle, then deleting it with a null second
// argument.
const std::vector<std::string> kRemoval = {"GetHandle()", "oapiDeleteVessel(debris, null)"};

// Takes the first list by value, so the caller's vector is copied and left as it was.
std::vector<std::string> plus(std::vector<std::string> calls, const std::vector<std::string>& more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

class RestRuleTest : public LifeCycleTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(RestRuleTest, TestsGroundThenCountThenAirspeedAndStopsAtTheFirstFailure) {
    const RestCase& c = GetParam();
    // Without another vessel the count check finds one vessel and stops the rule.
    if (c.otherVessel) host.addPlainVessel("user");
    OBJHANDLE debris = create("debris");
    rest(debris, c.onGround, c.airspeed);
    host.step(0.1);
    EXPECT_EQ(callsDuring(debris, standin::Operation::clbkPreStep), c.preStepCalls);
    // Removal is read from the expected calls: more than the three rule checks means kRemoval was
    // appended.
    const bool removed = c.preStepCalls.size() > 3;
    EXPECT_EQ(gone(debris), removed);
    EXPECT_EQ(host.log().textsOf(standin::Operation::ovcExit).size(), removed ? 1u : 0u);
}

const std::vector<std::string> kGroundCountAirspeed = {"GroundContact()", "oapiGetVesselCount()",
                                                       "GetAirspeed()"};

// InFlight stops at GroundContact and OnGroundAlone at the count; airspeeds 0 and 0.99 remove
// while 1.0 and 3.0 do not, so the airspeed bound is strictly below one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestRuleTest,
    ::testing::Values(
        RestCase{"InFlight", false, true, 0.0, {"GroundContact()"}},
        RestCase{"OnGroundAlone", true, false, 0.0, {"GroundContact()", "oapiGetVesselCount()"}},
        RestCase{"JustBelowOne", true, true, 0.99, plus(kGroundCountAirspeed, kRemoval)},
        RestCase{"Still", true, true, 0.0, plus(kGroundCountAirspeed, kRemoval)},
        RestCase{"ExactlyOne", true, true, 1.0, kGroundCountAirspeed},
        RestCase{"Sliding", true, true, 3.0, kGroundCountAirspeed}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(LifeCycleTest, PostStepAsksTheHostNothing) {
    OBJHANDLE debris = create("debris");
    host.step(0.1);
    EXPECT_TRUE(callsDuring(debris, standin::Operation::clbkPostStep).empty());
}

struct TimeCase {
    const char* label;
    std::vector<double> steps;  // taken with the rule kept from firing
    bool removedAtNextStep;
};
void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.label; }

class TimeRuleTest : public LifeCycleTest, public ::testing::WithParamInterface<TimeCase> {};

// The first steps run with the debris alone, so the count check keeps the time rule from removing
// it while the total builds up.
TEST_P(TimeRuleTest, FiresOnceTheSharedClockIsStrictlyAbove6000) {
    const TimeCase& c = GetParam();
    OBJHANDLE debris = create("debris");
    for (double length : c.steps) host.step(length);  // alone: nothing fires
    ASSERT_FALSE(gone(debris));
    host.addPlainVessel("user");
    host.log().clear();
    // A zero-length step adds nothing, so the rule sees exactly the sum of c.steps.
    host.step(0.0);
    EXPECT_EQ(gone(debris), c.removedAtNextStep);
    const std::vector<std::string> ground = {"GroundContact()"};
    // Not resting, the debris gets no airspeed check; when the total is not past 6000 not even the
    // count is asked, so the total is tested before the count.
    EXPECT_EQ(callsDuring(debris, standin::Operation::clbkPreStep),
              c.removedAtNextStep ? plus(plus(ground, {"oapiGetVesselCount()"}), kRemoval)
                                  : ground);
}

// Exactly 6000 keeps the debris and anything above removes it; 7000 − 1000.5 = 5999.5 is below
// again; a NaN total never compares above 6000; −inf + 1e300 stays −inf; 100 zero steps leave 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeRuleTest,
    ::testing::Values(TimeCase{"Exactly6000", {6000}, false},
                      TimeCase{"Exactly6000InParts", {2000, 2000, 1500, 500}, false},
                      TimeCase{"JustAbove", {6000, 1e-9}, true},
                      TimeCase{"FarAbove", {1e9}, true},
                      TimeCase{"BackBelowAfterANegativeStep", {7000, -1000.5}, false},
                      // A NaN step leaves the clock NaN, never above 6000.
                      TimeCase{"PoisonedByNaN", {std::nan(""), 7000}, false},
                      TimeCase{"Infinite", {std::numeric_limits<double>::infinity()}, true},
                      TimeCase{"MinusInfinity", {-std::numeric_limits<double>::infinity(), 1e300},
                               false},
                      TimeCase{"ZeroSteps", std::vector<double>(100, 0.0), false}),
    [](const auto& info) { return std::string(info.param.label); });

// Neither rule removes the only vessel, even at rest and with an infinite total.
TEST_F(LifeCycleTest, ALoneDebrisIsNeverRemovedAtRestOrAfterAnyTime) {
    OBJHANDLE debris = create("debris");
    rest(debris, true, 0.0);
    for (double length : {0.5, 6000.0, 1e6, std::numeric_limits<double>::infinity()})
        host.step(length);
    EXPECT_FALSE(gone(debris));
    EXPECT_TRUE(host.log().textsOf(standin::Operation::oapiDeleteVessel).empty());
}

struct ClockRateCase {
    const char* label;
    int debris;
    double stepLength;
    int removedInStep;  // the step total passes 6000 in the step before
};
void PrintTo(const ClockRateCase& c, std::ostream* out) { *out << c.label; }

class SharedClockTest : public LifeCycleTest, public ::testing::WithParamInterface<ClockRateCase> {};

// Each instance adds its own step length to one shared total every host step, so N debris advance
// it N times as fast.
TEST_P(SharedClockTest, EveryInstanceAddsItsStep) {
    const ClockRateCase& c = GetParam();
    host.addPlainVessel("user");
    std::vector<OBJHANDLE> debris;
    for (int i = 0; i < c.debris; ++i) debris.push_back(create("debris" + std::to_string(i)));
    host.log().setEnabled(false);
    // For four debris at 0.25 s the total gains 1 s a step: it reaches 6000 in step 6000, passes
    // it in step 6001, and the debris go in step 6002.
    EXPECT_EQ(stepsUntilGone(debris.back(), c.stepLength, c.removedInStep + 5), c.removedInStep);
    for (OBJHANDLE d : debris) EXPECT_TRUE(gone(d));
}

// Step lengths that add up exactly: 16000 steps of 3 x 0.125 s reach 6000,
// one more passes it, and the step after that removes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedClockTest,
    ::testing::Values(ClockRateCase{"OneDebrisEighthSeconds", 1, 0.125, 48002},
                      ClockRateCase{"ThreeDebrisEighthSeconds", 3, 0.125, 16002},
                      ClockRateCase{"FourDebrisQuarterSeconds", 4, 0.25, 6002}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(LifeCycleTest, ThreeInstancesSteppingATenthAdvanceTheClockByThreeTenthsAStep) {
    host.addPlainVessel("user");
    std::vector<OBJHANDLE> debris;
    for (int i = 0; i < 3; ++i) debris.push_back(create("debris" + std::to_string(i)));
    host.log().setEnabled(false);
    // 6000 / 0.3 = 20000 steps; rounding may put the sum on either side.
    const int removedIn = stepsUntilGone(debris[0], 0.1, 30000);
    // Removal follows one step after the total passes 6000: 20001 if it passed at step 20000,
    // 20002 if rounding kept it at or below 6000 there.
    EXPECT_GE(removedIn, 20001);
    EXPECT_LE(removedIn, 20002);
}

// With no other vessel, the 7000 s step puts the total past 6000; in the next step the first two
// debris each see other vessels and go, and the last, then alone, stays.
TEST_F(LifeCycleTest, TheLastVesselStandingStays) {
    std::vector<OBJHANDLE> debris;
    for (int i = 0; i < 3; ++i) debris.push_back(create("debris" + std::to_string(i)));
    host.step(7000);
    host.step(0.1);
    EXPECT_TRUE(gone(debris[0]));
    EXPECT_TRUE(gone(debris[1]));
    EXPECT_FALSE(gone(debris[2]));
    EXPECT_EQ(host.vesselCount(), 1u);
}

// Removals do not reset the total, so a debris created later goes in its first pre-step; once the
// user is gone, a new debris is alone and stays.
TEST_F(LifeCycleTest, ADebrisCreatedAfterTheClockRanOutGoesInItsFirstPreStep) {
    OBJHANDLE user = host.addPlainVessel("user");
    OBJHANDLE first = create("first");
    host.step(6001);
    host.step(0.1);
    ASSERT_TRUE(gone(first));

    OBJHANDLE late = create("late");
    host.step(0.1);
    EXPECT_TRUE(gone(late));

    host.destroyVessel(user);
    OBJHANDLE alone = create("alone");
    host.step(0.1);
    EXPECT_FALSE(gone(alone));
}

// In one pre-step the rest rule asks for removal and then the time rule asks the count and asks
// again; the host still calls ovcExit once and makes no post-step callback afterwards.
TEST_F(LifeCycleTest, BothRulesAskInOneStepAndTheHostRemovesOnce) {
    host.addPlainVessel("user");
    OBJHANDLE debris = create("debris");
    host.step(6001);
    rest(debris, true, 0.0);
    host.log().clear();
    host.step(0.1);
    EXPECT_EQ(callsDuring(debris, standin::Operation::clbkPreStep),
              plus(plus(kGroundCountAirspeed, kRemoval), plus({"oapiGetVesselCount()"}, kRemoval)));
    EXPECT_EQ(host.log().textsOf(standin::Operation::ovcExit),
              std::vector<std::string>{"> ovcExit(debris)"});
    EXPECT_EQ(host.vesselCount(), 1u);
    EXPECT_TRUE(callsDuring(debris, standin::Operation::clbkPostStep).empty());  // no callback after exit
}

struct StepArguments {
    const char* label;
    // Each array holds the three arguments in the order its comment gives.
    double pre[3], post[3];  // simulation time, step length, date
    bool removed;            // in the next step, by the time rule
};

void PrintTo(const StepArguments& c, std::ostream* out) { *out << c.label; }

class StepArgumentTest : public LifeCycleTest, public ::testing::WithParamInterface<StepArguments> {};

// Any argument but clbkPostStep's length, were it added to the step total,
// would put the clock past 6000 s: the last case shows that this would show.
TEST_P(StepArgumentTest, OnlyThePostStepLengthAdvancesTheSharedClock) {
    const StepArguments& c = GetParam();
    host.addPlainVessel("user");
    OBJHANDLE debris = create("debris");
    // Delivers each callback directly with the chosen arguments, outside the host's step loop.
    ASSERT_TRUE(host.callOutOfTurn(debris, standin::Operation::clbkPreStep, c.pre[0], c.pre[1], c.pre[2]));
    ASSERT_TRUE(host.callOutOfTurn(debris, standin::Operation::clbkPostStep, c.post[0], c.post[1], c.post[2]));
    // A zero-length step runs the pre-step checks without adding to the total, so only what the
    // direct calls added is seen.
    host.step(0);
    EXPECT_EQ(gone(debris), c.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepArgumentTest,
    ::testing::Values(StepArguments{"PreStepSimulationTime", {1e9, 0, 0}, {0, 0, 0}, false},
                      StepArguments{"PreStepLength", {0, 1e9, 0}, {0, 0, 0}, false},
                      StepArguments{"PreStepDate", {0, 0, 1e9}, {0, 0, 0}, false},
                      StepArguments{"PostStepSimulationTime", {0, 0, 0}, {1e9, 0, 0}, false},
                      StepArguments{"PostStepDate", {0, 0, 0}, {0, 0, 1e9}, false},
                      StepArguments{"PostStepLength", {0, 0, 0}, {0, 6001, 0}, true}),
    [](const ::testing::TestParamInfo<StepArguments>& info) { return std::string(info.param.label); });

// Reloading resets the shared total: otherwise the 7000 s added before the unload would remove
// fresh in its first step, since a user vessel is present.
TEST_F(LifeCycleTest, ReloadingStartsTheSharedClockAtZero) {
    create("debris");
    host.step(7000);
    host.unloadModule(module);
    // Reassigned so the rest of the test uses the reloaded module.
    module = loadOrFail(HULKFALL_MODULE);
    host.addPlainVessel("user");
    OBJHANDLE fresh = create("fresh");
    host.step(0.1);
    EXPECT_FALSE(gone(fresh));
}

}  // namespace
