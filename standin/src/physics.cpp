/*
 * Moves bodies a step at a time: thrust from a body's linked thrusters, with fuel drawn from their
 * tanks, plus gravity along -y. Velocity changes first, and position then moves with the new
 * velocity. A flat ground at y = 0 stops downward motion and slows sliding by friction. A body
 * names its first thruster and first tank, and each of these links to the next by index, ending at
 * kNoIndex. advanceAll runs advance over the slots in the state's order and records touchdowns.
 */
#include "physics.h"

#include <algorithm>
#include <cmath>

namespace standin {
namespace {

double length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Thrust force over the step, draining each thruster's tank.
Vec3 thrustForce(const Body& body, ThrusterState* thrusters, TankState* tanks,
                 double stepLength) {
    Vec3 force;
    for (std::uint32_t t = body.firstThruster; t != kNoIndex; t = thrusters[t].next) {
        const ThrusterState& thruster = thrusters[t];
        // A NaN level survives the clamp, but !(level > 0) skips it along with zero.
        const double level = std::clamp(thruster.level, 0.0, 1.0);
        const Vec3& unit = thruster.unitDirection;
        const bool directed = unit.x != 0 || unit.y != 0 || unit.z != 0;
        if (!(level > 0) || !directed || thruster.tank == kNoIndex) continue;
        TankState& tank = tanks[thruster.tank];
        if (!(tank.mass > 0)) continue;
        double thrust = level * thruster.maxThrust;
        if (thruster.inverseIsp > 0) {
            // For example, a thrust of 1000 with inverseIsp 0.001 over a step of 1 burns 1. If the
            // tank holds 0.25, only that is used and the thrust drops to 250. An inverseIsp of
            // zero or less burns nothing.
            const double burn = thrust * thruster.inverseIsp * stepLength;
            const double used = std::min(burn, tank.mass);
            if (burn > 0) thrust *= used / burn;  // the tank ran dry within the step
            tank.mass -= used;
        }
        force.x += thrust * thruster.unitDirection.x;
        force.y += thrust * thruster.unitDirection.y;
        force.z += thrust * thruster.unitDirection.z;
    }
    return force;
}

}  // namespace

void aim(ThrusterState& thruster, const Vec3& d) {
    const double norm = length(d);
    const bool directed = norm > 0 && std::isfinite(norm);
    // A zero, infinite or NaN length leaves a zero direction, which thrustForce treats as
    // undirected and skips.
    thruster.unitDirection = directed ? Vec3{d.x / norm, d.y / norm, d.z / norm} : Vec3{};
}

void advance(Body& body, Report& report, ThrusterState* thrusters, TankState* tanks,
             double stepLength, const PhysicsSettings& settings) {
    if (!(stepLength > 0) || !std::isfinite(stepLength)) return;
    // Mass is summed before thrustForce drains the tanks, so the step's acceleration uses the mass
    // at its start.
    double mass = body.emptyMass;
    for (std::uint32_t t = body.firstTank; t != kNoIndex; t = tanks[t].next) mass += tanks[t].mass;
    const Vec3 force = thrustForce(body, thrusters, tanks, stepLength);
    Vec3& v = body.velocity;
    Vec3& p = body.position;
    // With no positive mass, thrust is ignored, but gravity below still applies.
    if (mass > 0) {
        v.x += force.x / mass * stepLength;
        v.y += force.y / mass * stepLength;
        v.z += force.z / mass * stepLength;
    }
    v.y -= settings.gravity * stepLength;
    p.x += v.x * stepLength;
    p.y += v.y * stepLength;
    p.z += v.z * stepLength;

    const double lowest = body.lowestPoint;
    // For example, with lowestPoint -2 and p.y 1.5, 1.5 - 2 <= 0 gives contact and p.y becomes 2.
    report.groundContact = p.y + lowest <= 0;
    if (report.groundContact) {
        p.y = 0 - lowest;  // not -0 when the lowest point is at 0
        v.y = std::max(v.y, 0.0);
        const double sliding = std::hypot(v.x, v.z);
        const double slowdown = settings.friction * settings.gravity * stepLength;
        // For example, sliding at 3 with friction 0.5, gravity 9.81 and a step of 0.1 slows by
        // 0.4905, so keep is about 0.8365. When the slowdown reaches the sliding speed, keep is 0,
        // which also avoids dividing by a zero sliding speed.
        const double keep = sliding > slowdown ? (sliding - slowdown) / sliding : 0;
        v.x *= keep;
        v.z *= keep;
    }
    // The whole speed after the step, vertical part included.
    report.airspeed = length(v);
}

void advanceAll(StepState& state, double stepLength, const PhysicsSettings& settings) {
    ThrusterState* thrusters = state.thrusters.data();
    TankState* tanks = state.tanks.data();
    // Holds only this step's touchdowns.
    state.touchdowns.clear();
    for (std::uint32_t slot : state.order) {
        // Slots without an instance are skipped: their bodies do not move and their reports keep
        // their old values.
        if (!state.instances[slot]) continue;
        Report& report = state.reports[slot];
        const Report before = report;
        advance(state.bodies[slot], report, thrusters, tanks, stepLength, settings);
        // Only a change from no contact to contact counts. The speed recorded is the one from the
        // end of the step before, not the speed after the ground has stopped the body.
        if (report.groundContact && !before.groundContact) state.touchdowns.push_back({slot, before.airspeed});
    }
}

}  // namespace standin
