// What one simulation step reads and writes for every vessel, kept apart
// from the vessels' entries and packed so that a pass over thousands of
// vessels touches as little memory as it can. Plain data: the host fills it,
// the physics advances it, and the module's step-time queries read it.
#pragma once

#include <cstdint>
#include <vector>

#include "handles.h"
#include "standin/vessel_views.h"

class VESSEL2;
struct StandinBridgedCallbacks;

namespace standin {

// One vessel, at its slot: what the physics moves.
struct Body {
    Vec3 position;  // m; y is the altitude
    Vec3 velocity;  // m/s
    double emptyMass = 0;
    double lowestPoint = 0;  // of the touchdown points, in the vessel's frame
    std::uint32_t firstTank = kNoIndex;      // the vessel's tanks and thrusters, linked in
    std::uint32_t firstThruster = kNoIndex;  // creation order through their next fields
};

// What a vessel reports when the module asks, at its slot: kept by the
// physics when it is on, scripted otherwise. Apart from the body, so that
// the module's queries touch 16 bytes a vessel.
struct Report {
    double airspeed = 0;
    bool groundContact = false;
};

// One thruster, at its index. Its direction as a unit vector, or zero for
// a zero or non-finite direction, which pushes not at all.
struct ThrusterState {
    Vec3 unitDirection;
    double level = 0;  // as the module set it
    double maxThrust = 0;
    double inverseIsp = 0;  // 0: burns nothing
    std::uint32_t tank = kNoIndex;
    std::uint32_t next = kNoIndex;
};

struct TankState {
    double mass = 0;
    std::uint32_t next = kNoIndex;
};

// A vessel the state update brought into contact with the ground, with its
// speed at the end of the step before.
struct Touchdown {
    std::uint32_t slot;
    double speedBefore;
};

struct StepState {
    std::vector<Body> bodies;          // by slot
    std::vector<Report> reports;       // by slot
    std::vector<VESSEL2*> instances;   // by slot; null for a vessel no module runs, or once gone
    // By slot: how to call an instance a bridge constructed, in its module's
    // C++ ABI; null where the host calls it in its own.
    std::vector<const StandinBridgedCallbacks*> bridged;
    std::vector<std::uint32_t> order;  // occupied slots in creation order
    std::vector<ThrusterState> thrusters;
    std::vector<TankState> tanks;
    std::vector<Touchdown> touchdowns;  // of the last state update, in creation order
};

}  // namespace standin
