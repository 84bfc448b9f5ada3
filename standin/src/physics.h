// The host's state update on the step state (physics_settings.h tells what
// it models).
#pragma once

#include "standin/physics_settings.h"
#include "step_state.h"

namespace standin {

// Points a thruster along a direction of any length.
void aim(ThrusterState& thruster, const Vec3& direction);

// Advances one body, with the thrusters and tanks it links to, by a step.
// Steps that are not positive and finite change nothing.
void advance(Body& body, Report& report, ThrusterState* thrusters, TankState* tanks,
             double stepLength, const PhysicsSettings& settings);

// Advances every body a module runs, in creation order, and lists those it
// brought into contact with the ground in state.touchdowns.
void advanceAll(StepState& state, double stepLength, const PhysicsSettings& settings);

}  // namespace standin
