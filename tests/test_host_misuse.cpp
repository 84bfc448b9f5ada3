// What a careless host may do to the module, which must stay safe: vessels
// destroyed in any order, callbacks on many instances interleaved, very
// many instances.
#include <algorithm>
#include <random>

#include "handles.h"
#include "module_test.h"
#include "test_seed.h"

namespace {

using HostMisuseTest = ModuleTest;

std::vector<OBJHANDLE> createDebris(HostMisuseTest& test, int count) {
    std::vector<OBJHANDLE> debris;
    for (int i = 0; i < count; ++i) debris.push_back(test.create("debris" + std::to_string(i)));
    return debris;
}

TEST_F(HostMisuseTest, VesselsDestroyedInAnyOrderExitOnceEach) {
    std::mt19937 random(testSeed());
    for (int round = 0; round < 20; ++round) {
        std::vector<OBJHANDLE> debris = createDebris(*this, 12);
        std::shuffle(debris.begin(), debris.end(), random);
        host.log().clear();
        for (std::size_t i = 0; i < debris.size(); ++i) {
            host.destroyVessel(debris[i]);
            host.destroyVessel(debris[i]);  // a second destruction is ignored
            EXPECT_EQ(host.vesselCount(), debris.size() - i - 1);
            if (i % 3 == 0) host.step(0.1);  // the rest keep stepping between
        }
        EXPECT_EQ(host.log().textsOf(standin::Operation::ovcExit).size(), debris.size());
    }
}

TEST_F(HostMisuseTest, CallbacksOnManyInstancesInterleavedInAnyOrder) {
    std::mt19937 random(testSeed());
    host.addPlainVessel("user");
    std::vector<OBJHANDLE> debris = createDebris(*this, 50);
    std::uniform_int_distribution<std::size_t> pick(0, debris.size() - 1);
    double postSteps = 0;
    for (int call = 0; call < 5000; ++call) {
        const OBJHANDLE vessel = debris[pick(random)];
        bool called = false;
        switch (call % 3) {
        case 0: called = host.callOutOfTurn(vessel, standin::Operation::clbkPreStep, call, 0.5, 0); break;
        case 1:
            called = host.callOutOfTurn(vessel, standin::Operation::clbkPostStep, call, 0.5, 0);
            postSteps += 0.5;
            break;
        default: called = host.callOutOfTurn(vessel, standin::Operation::clbkPostCreation); break;
        }
        ASSERT_TRUE(called) << "call " << call;
    }
    ASSERT_LT(postSteps, 6000);  // the step total has not run out: nobody asked to go
    EXPECT_TRUE(host.log().textsOf(standin::Operation::oapiDeleteVessel).empty());
    host.step(6000 - postSteps + 1);  // 50 instances add far more than the rest
    host.step(0.1);
    EXPECT_EQ(host.vesselCount(), 1u);
}

TEST_F(HostMisuseTest, AHundredThousandInstances) {
    host.log().setEnabled(false);
    host.addPlainVessel("user");
    std::vector<OBJHANDLE> debris = createDebris(*this, 100000);
    EXPECT_EQ(host.vesselCount(), 100001u);
    host.step(0.01);
    EXPECT_EQ(host.vesselCount(), 100001u);
    // 100 000 x 0.05 s passes the step total's 6000 s in one step.
    host.step(0.05);
    host.step(0.01);
    EXPECT_EQ(host.vesselCount(), 1u);
    for (OBJHANDLE d : debris) EXPECT_EQ(host.find(d), nullptr);
}

// The index a handle names, without its generation.
std::uintptr_t indexBits(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle) & standin::handle_bits::kIndexMask;
}

TEST_F(HostMisuseTest, StaleHandlesFindNothingAfterTheirSlotIsReused) {
    OBJHANDLE first = create("first");
    host.destroyVessel(first);
    host.step(0.01);  // frees the slot
    OBJHANDLE second = create("second");
    ASSERT_EQ(indexBits(first), indexBits(second)) << "the slot was not reused";
    EXPECT_NE(first, second);
    EXPECT_EQ(host.find(first), nullptr);
    EXPECT_FALSE(oapiDeleteVessel(first, nullptr));
    EXPECT_NE(host.find(second), nullptr);
}

// A module that keeps the tank, thruster and stream handles of a vessel that
// is gone, and passes them for another vessel that took over their indices,
// reaches nothing of the other vessel's.
TEST_F(HostTest, StaleTankThrusterAndStreamHandlesReachNothing) {
    const VECTOR3 origin{0, 0, 0}, ahead{0, 0, 1};
    const PARTICLESTREAMSPEC spec{};
    const OBJHANDLE gone = host.addPlainVessel("gone");
    const VESSEL old(gone, 1);
    const PROPELLANT_HANDLE oldTank = old.CreatePropellantResource(10, -1, 1);
    const THRUSTER_HANDLE oldThruster = old.CreateThruster(origin, ahead, 100, oldTank, 1000, 0, 0);
    const PSTREAM_HANDLE oldStream = old.AddExhaustStream(oldThruster, origin, &spec);
    host.destroyVessel(gone);
    host.step(0.01);  // frees the slot and every index the vessel held

    const OBJHANDLE kept = host.addPlainVessel("kept");
    const VESSEL now(kept, 1);
    const PROPELLANT_HANDLE tank = now.CreatePropellantResource(10, -1, 1);
    const THRUSTER_HANDLE thruster = now.CreateThruster(origin, ahead, 100, tank, 1000, 0, 0);
    const PSTREAM_HANDLE stream = now.AddExhaustStream(thruster, origin, &spec);
    ASSERT_EQ(indexBits(oldTank), indexBits(tank)) << "the tank's index was not reused";
    ASSERT_EQ(indexBits(oldThruster), indexBits(thruster)) << "the thruster's index was not reused";
    ASSERT_EQ(indexBits(oldStream), indexBits(stream)) << "the stream's index was not reused";
    EXPECT_NE(oldStream, stream);

    host.log().clear();
    now.SetThrusterLevel(oldThruster, 1);
    now.SetThrusterDir(oldThruster, {1, 0, 0});
    EXPECT_EQ(now.AddExhaustStream(oldThruster, origin, &spec), nullptr);
    const THRUSTER_HANDLE fed = now.CreateThruster(origin, ahead, 100, oldTank, 1000, 0, 0);
    EXPECT_EQ(host.log().textsFor(kept),
              (std::vector<std::string>{
                  "SetThrusterLevel(?, 1)", "SetThrusterDir(?, (1, 0, 0))",
                  "AddExhaustStream(?, (0, 0, 0), " + standin::formatStream(spec) + ")",
                  "CreateThruster((0, 0, 0), (0, 0, 1), 100, ?, 1000, 0, 0)"}));
    const std::vector<standin::ThrusterView> thrusters = host.thrusters(*host.find(kept));
    ASSERT_EQ(thrusters.size(), 2u);
    EXPECT_EQ(thrusters[0].level, 0);
    EXPECT_EQ(standin::formatVector(thrusters[0].direction), "(0, 0, 1)");
    EXPECT_EQ(thrusters[1].tankId, 0) << "a stale tank handle fed the new thruster";
    EXPECT_NE(fed, nullptr);
    EXPECT_EQ(host.streams(*host.find(kept)).size(), 1u);
}

}  // namespace
