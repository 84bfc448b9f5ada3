// clbkSetClassCaps: the debris's one-time setup, as the host sees it.
#include <set>

#include "module_test.h"
#include "standin/stream_fields.h"

namespace {

// Stream specs in the text form the host's log gives them. The trail has size 0.5, rate 25 and
// lifetime 20. The burst below has size 10, rate 20 and lifetime 1; its other fields are the same.
const std::string kTrailStream =
    "{flags=0 size=0.5 rate=25 speed=0 spread=0.5 lifetime=20 growth=0.5 slowdown=5 "
    "lighting=0 levelmap=4 level=[0,2] atmosmap=2 atmos=[1e-04,1] texture=null}";
const std::string kBurstStream =
    "{flags=0 size=10 rate=20 speed=0 spread=0.5 lifetime=1 growth=100 slowdown=5 "
    "lighting=0 levelmap=4 level=[0,2] atmosmap=2 atmos=[1e-04,1] texture=null}";

// The setup calls in logged order. P1 and P2 name the two tanks created just above them, and T1
// and T2 name the two thrusters. The trail stream goes on the second thruster and the burst stream
// on the first.
const std::vector<std::string> kSetupCalls = {
    "SetSize(3.5)",
    "SetEmptyMass(5000)",
    "SetCameraOffset((0, 0.8, 0))",
    "SetTouchdownPoints((0.1, 0, 0), (0, 0.1, 0), (0, 0, 0.1))",
    "CreatePropellantResource(10, -1, 1)",
    "CreatePropellantResource(10, -1, 1)",
    "CreateThruster((0, 0, 0), (1, 0, 0), 1e+05, P1, 1500, 0, 101400)",
    "CreateThruster((0, 0, 0), (1, 0, 0), 0.001, P2, 100, 0, 101400)",
    "AddExhaustStream(T2, (0, 0, 0), " + kTrailStream + ")",
    "AddExhaustStream(T1, (0, 0, 0), " + kBurstStream + ")",
    "AddMesh(\"Hulkfall\", null)",
};

using ClassCapsTest = ModuleTest;

// The whole list is compared, so an extra, missing or reordered call during clbkSetClassCaps fails
// the test.
TEST_F(ClassCapsTest, MakesExactlyTheSetupCallsInOrder) {
    OBJHANDLE debris = create("debris");
    EXPECT_EQ(callsDuring(debris, standin::Operation::clbkSetClassCaps), kSetupCalls);
}

// Two vessels from one module must each see the full list. The host must also keep two of
// everything for each, so a setup done only for the first vessel would show here.
TEST_F(ClassCapsTest, EveryInstanceGetsItsOwnCompleteSetup) {
    OBJHANDLE first = create("first");
    OBJHANDLE second = create("second");
    for (OBJHANDLE debris : {first, second}) {
        EXPECT_EQ(callsDuring(debris, standin::Operation::clbkSetClassCaps),
                  kSetupCalls);
        const standin::VesselEntry& v = *host.find(debris);
        EXPECT_EQ(host.tanks(v).size(), 2u);
        EXPECT_EQ(host.thrusters(v).size(), 2u);
        EXPECT_EQ(host.streams(v).size(), 2u);
        ASSERT_EQ(host.meshes(v).size(), 1u);
        EXPECT_EQ(host.meshes(v)[0].name, "Hulkfall");
    }
}

TEST_F(ClassCapsTest, TheHostKeepsTheSetUpValues) {
    // Reads the host's records after creation, not the log: the log shows the calls, this shows
    // what the host made of them.
    const standin::VesselEntry& v = *host.find(create("debris"));
    standin::VesselState state;
    ASSERT_TRUE(host.state(v.handle, &state));
    EXPECT_EQ(v.size, 3.5);
    EXPECT_EQ(state.emptyMass, 5000);
    EXPECT_EQ(standin::formatVector(v.cameraOffset), "(0, 0.8, 0)");
    const std::vector<VECTOR3> points = host.touchdownPoints(v);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(standin::formatVector(points[2]), "(0, 0, 0.1)");
    EXPECT_EQ(state.lowestPoint, 0);
    const std::vector<standin::TankView> tanks = host.tanks(v);
    ASSERT_EQ(tanks.size(), 2u);
    for (const standin::TankView& tank : tanks) {
        EXPECT_EQ(tank.capacity, 10);
        EXPECT_EQ(tank.mass, 10);  // -1 filled it
        EXPECT_EQ(tank.efficiency, 1);
    }
    const std::vector<standin::ThrusterView> thrusters = host.thrusters(v);
    ASSERT_EQ(thrusters.size(), 2u);
    // Thrusters come back in creation order: the first, with 1e+05 thrust, is drawn from tank P1;
    // the second is drawn from P2.
    const standin::ThrusterView& burst = thrusters[0];
    const standin::ThrusterView& trail = thrusters[1];
    EXPECT_EQ(burst.tankId, tanks[0].id);
    EXPECT_EQ(trail.tankId, tanks[1].id);
    EXPECT_EQ(standin::formatVector(burst.position), "(0, 0, 0)");
    EXPECT_EQ(standin::formatVector(trail.position), "(0, 0, 0)");
    EXPECT_EQ(standin::formatVector(trail.direction), "(1, 0, 0)");  // the kick turns only burst
    const std::vector<standin::StreamView> streams = host.streams(v);
    ASSERT_EQ(streams.size(), 2u);
    // Streams come back in AddExhaustStream order: the trail, added first, sits on the second
    // thruster and the burst on the first.
    EXPECT_EQ(streams[0].thrusterId, trail.id);
    EXPECT_EQ(streams[1].thrusterId, burst.id);
}

// Every field of the host's copy against what the module is meant to pass:
// the host's own list of fields, so that none is left unchecked.
void expectSameStream(const PARTICLESTREAMSPEC& kept, const PARTICLESTREAMSPEC& meant) {
    // The host passes each field's name and a member pointer, so a field added to its list is
    // compared here with no change to this helper.
    standin::visitStreamFields([&](const standin::StreamField& field, auto member) {
        EXPECT_EQ(kept.*member, meant.*member) << field.name;
    });
}

TEST_F(ClassCapsTest, StreamSpecsMatchFieldByField) {
    const std::vector<standin::StreamView> streams = host.streams(*host.find(create("debris")));
    ASSERT_EQ(streams.size(), 2u);
    // Values in PARTICLESTREAMSPEC's declaration order; the burst copy below changes only size,
    // rate, lifetime and growth rate.
    const PARTICLESTREAMSPEC trail = {0, 0.5, 25, 0, 0.5, 20, 0.5, 5, PARTICLE_EMISSIVE,
                                      LEVELMAP_SQRT_RANGE, 0, 2, ATMOSMAP_LOG_RANGE, 1e-4, 1,
                                      nullptr};
    PARTICLESTREAMSPEC burst = trail;
    burst.size = 10;
    burst.rate = 20;
    burst.lifetime = 1;
    burst.growthRate = 100;
    {
        SCOPED_TRACE("trail");
        expectSameStream(streams[0].spec, trail);
    }
    {
        SCOPED_TRACE("burst");
        expectSameStream(streams[1].spec, burst);
    }
}

TEST_F(ClassCapsTest, TheConfigurationHandleIsIgnored) {
    // A null handle, a pointer to a local int and an arbitrary address: each must give the same
    // setup calls.
    int someFile = 0;
    const FILEHANDLE configs[] = {nullptr, reinterpret_cast<FILEHANDLE>(&someFile),
                                  reinterpret_cast<FILEHANDLE>(std::uintptr_t{0xdead})};
    for (FILEHANDLE config : configs) {
        OBJHANDLE debris = create("debris", 1, config);
        EXPECT_EQ(callsDuring(debris, standin::Operation::clbkSetClassCaps),
                  kSetupCalls);
    }
}

TEST_F(ClassCapsTest, EveryOtherCallbackKeepsTheHostsDefault) {
    OBJHANDLE debris = create("debris");
    // The test program's own C++ reaches only an instance built in its ABI;
    // in the simulator's Microsoft ABI the vtable check (msvc.abi) holds
    // these slots.
    if (!host.instance(debris)) GTEST_SKIP() << "the module is built in another C++ ABI than this program";
    VESSEL2& v = *host.instance(debris);
    // Cleared so that the log holds only what the calls below produce.
    host.log().clear();
    VECTOR3 point{0, 0, 0};
    // A zeroed 256-byte key state for the two key callbacks.
    char keys[256] = {};
    v.clbkSaveState(nullptr);
    v.clbkLoadStateEx(nullptr, nullptr);
    v.clbkSetStateEx(nullptr);
    v.clbkFocusChanged(true, debris, nullptr);
    v.clbkPlaybackEvent(0, 0, "", "");
    v.clbkVisualCreated(nullptr, 1);
    v.clbkVisualDestroyed(nullptr, 1);
    v.clbkDrawHUD(0, nullptr, nullptr);
    v.clbkRCSMode(0);
    v.clbkADCtrlMode(0);
    v.clbkHUDMode(0);
    v.clbkMFDMode(0, 0);
    v.clbkNavMode(0, true);
    v.clbkDockEvent(0, nullptr);
    v.clbkAnimate(0);
    v.clbkConsumeDirectKey(keys);
    v.clbkConsumeBufferedKey(0, true, keys);
    v.clbkLoadGenericCockpit();
    v.clbkLoadPanel(0);
    v.clbkPanelMouseEvent(0, 0, 0, 0);
    v.clbkPanelRedrawEvent(0, 0, nullptr);
    v.clbkLoadVC(0);
    v.clbkVCMouseEvent(0, 0, point);
    v.clbkVCRedrawEvent(0, 0, nullptr);
    // A set, so a callback reached twice still counts once; the total at the end catches repeats.
    std::set<std::string> defaults;
    for (const standin::Call* call : host.log().callsOf(standin::Operation::DefaultBody))
        defaults.insert(call->text());
    // There are 24 calls above, one per callback, so 24 distinct texts means each one reached the
    // host's default body.
    EXPECT_EQ(defaults.size(), 24u);
    EXPECT_EQ(defaults.count("> default clbkDrawHUD"), 1u);
    // Equal to 24 only if the defaults made no further calls of their own.
    EXPECT_EQ(host.log().calls().size(), 24u);  // each reached once, nothing else called
}

}  // namespace
