// The stand-in host's state update, on step state of the test's own.
#include <gtest/gtest.h>

#include <cmath>

#include "physics.h"

namespace {

const standin::PhysicsSettings kEarth;

// A debris-like body: 5000 kg, one 10 kg tank feeding a 100 kN thruster,
// touchdown points with the lowest at the body's origin.
struct DebrisLike {
    standin::Body body;
    standin::Report report;
    standin::ThrusterState thruster;
    standin::TankState tank;

    DebrisLike(standin::Vec3 direction, double altitude) {
        body.emptyMass = 5000;
        body.lowestPoint = 0;
        body.firstTank = 0;
        body.firstThruster = 0;
        body.position = {0, altitude, 0};
        tank.mass = 10;
        thruster.maxThrust = 100000;
        thruster.inverseIsp = 1 / 1500.0;
        thruster.tank = 0;
        thruster.level = 1;
        standin::aim(thruster, direction);
    }
    DebrisLike(const DebrisLike&) = delete;
    void advance(double stepLength) {
        standin::advance(body, report, &thruster, &tank, stepLength, kEarth);
    }
};

TEST(PhysicsTest, ThrustActsAlongTheDirectionWhateverItsLength) {
    for (double length : {1.0, 8.0}) {
        DebrisLike d({0, 0, length}, 1000);
        d.advance(0.01);
        // 100 kN on 5010 kg for 0.01 s, whatever the direction's length.
        EXPECT_NEAR(d.body.velocity.z, 100000.0 / 5010 * 0.01, 1e-9) << length;
        EXPECT_NEAR(d.body.velocity.y, -9.81 * 0.01, 1e-12);
    }
}

TEST(PhysicsTest, AZeroOrNonFiniteDirectionGivesNoThrustAndNoNaN) {
    using standin::Vec3;
    for (Vec3 direction : {Vec3{0, 0, 0}, Vec3{NAN, 0, 0}, Vec3{INFINITY, 1, 0}}) {
        DebrisLike d(direction, 1000);
        d.advance(0.01);
        EXPECT_EQ(d.body.velocity.x, 0);
        EXPECT_EQ(d.body.velocity.z, 0);
        EXPECT_TRUE(std::isfinite(d.body.position.y));
        EXPECT_EQ(d.tank.mass, 10);  // nothing burnt
    }
}

TEST(PhysicsTest, TheTankDrainsAtThrustOverIspAndThrustStopsWhenEmpty) {
    DebrisLike d({1, 0, 0}, 1000);
    d.advance(0.01);
    EXPECT_NEAR(d.tank.mass, 10 - 100000.0 / 1500 * 0.01, 1e-9);
    for (int i = 0; i < 100; ++i) d.advance(0.01);
    EXPECT_EQ(d.tank.mass, 0);
    // The whole tank gives isp x ln(m0 / m1) of speed.
    EXPECT_NEAR(d.body.velocity.x, 1500 * std::log(5010.0 / 5000.0), 0.05);
    const double coasting = d.body.velocity.x;
    d.advance(0.01);
    EXPECT_EQ(d.body.velocity.x, coasting);
}

TEST(PhysicsTest, FallsToTheGroundAndFrictionBringsItToRest) {
    DebrisLike d({1, 0, 0}, 3);
    d.thruster.level = 0;
    d.body.velocity = {2, 0, 0};
    int steps = 0;
    while (!d.report.groundContact && steps < 1000) {
        d.advance(0.01);
        ++steps;
    }
    ASSERT_TRUE(d.report.groundContact);
    EXPECT_NEAR(steps * 0.01, std::sqrt(2 * 3 / 9.81), 0.02);
    EXPECT_EQ(d.body.position.y, 0);
    EXPECT_EQ(d.body.velocity.y, 0);
    for (int i = 0; i < 100; ++i) d.advance(0.01);
    EXPECT_TRUE(d.report.groundContact);
    EXPECT_EQ(d.report.airspeed, 0);  // 2 m/s against 0.5 g of friction: still within 0.5 s
}

// On the ground, sliding loses the coefficient x g of speed every second,
// in the direction it slides, until it stops.
TEST(PhysicsTest, SlidingSlowsByTheFrictionCoefficientTimesGravity) {
    DebrisLike d({1, 0, 0}, 0);
    d.thruster.level = 0;
    d.body.velocity = {3, 0, 4};  // 5 m/s along the ground
    d.advance(0.1);
    ASSERT_TRUE(d.report.groundContact);
    const double expected = 5 - 0.5 * 9.81 * 0.1;
    EXPECT_NEAR(d.report.airspeed, expected, 1e-12);
    EXPECT_NEAR(d.body.velocity.x, 3 * expected / 5, 1e-12);
    EXPECT_NEAR(d.body.velocity.z, 4 * expected / 5, 1e-12);
}

TEST(PhysicsTest, StepsThatAreNotPositiveAndFiniteChangeNothing) {
    for (double step : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        DebrisLike d({1, 0, 0}, 10);
        d.advance(step);
        EXPECT_EQ(d.body.position.y, 10) << step;
        EXPECT_EQ(d.body.velocity.x, 0) << step;
        EXPECT_EQ(d.tank.mass, 10) << step;
    }
}

// The state update lists the bodies it brings to the ground, once each, with
// the speed they had at the end of the step before; bodies a module does not
// run are not moved and not listed.
TEST(PhysicsTest, EachBodyBroughtToTheGroundIsListedOnceWithItsSpeedBefore) {
    standin::StepState state;
    const double heights[] = {0.01, 100, 0.01};
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        standin::Body body;
        body.emptyMass = 1000;
        body.position = {0, heights[slot], 0};
        body.velocity = {3, -4, 0};
        state.bodies.push_back(body);
        state.reports.push_back({5, false});
        state.instances.push_back(slot == 2 ? nullptr : reinterpret_cast<VESSEL2*>(&state));
        state.order.push_back(slot);
    }
    standin::advanceAll(state, 0.01, kEarth);
    ASSERT_EQ(state.touchdowns.size(), 1u);
    EXPECT_EQ(state.touchdowns[0].slot, 0u);
    EXPECT_EQ(state.touchdowns[0].speedBefore, 5);
    EXPECT_TRUE(state.reports[0].groundContact);
    EXPECT_EQ(state.bodies[2].position.y, 0.01);
    standin::advanceAll(state, 0.01, kEarth);
    EXPECT_TRUE(state.touchdowns.empty()) << "a body still on the ground touched down again";
}

}  // namespace
