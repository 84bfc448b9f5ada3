// What the host keeps of a vessel besides its step state: its name, the
// values the module set it up with, its streams and meshes, its counters.
// Nothing here is read by a step.
#pragma once

#include <cstdint>
#include <string>

#include "mesh_file.h"
#include "orbiter_api.h"
#include "step_state.h"

namespace standin {

class LoadedModule;

// A tank's and a thruster's setup sit at the same index as their step state.
// Ids are 1-based, in creation order within the vessel; a vessel has a few.
struct TankSetup {
    std::uint32_t owner = 0;  // the vessel's slot
    int id = 0;
    double capacity = 0, efficiency = 0;
};

// The maximum thrust is in the step state.
struct ThrusterSetup {
    std::uint32_t owner = 0;
    std::uint16_t id = 0;
    std::uint16_t tankId = 0;  // 0: none
    VECTOR3 position{}, direction{};  // the direction as the module last set it
    double isp = 0, ispReference = 0, pressureReference = 0;
};

struct StreamRecord {
    std::uint32_t owner = 0;
    std::uint32_t thrusterId = 0;
    std::uint32_t next = kNoIndex;
    std::uint32_t spec = 0;  // the host's own copy, shared by equal specs
    VECTOR3 position{};
};

struct MeshUse {
    std::uint32_t mesh = 0;  // in the host's table of meshes
    std::uint32_t next = kNoIndex;
};

struct LinkedList {
    std::uint32_t first = kNoIndex, last = kNoIndex;
};

struct VesselRecord {
    VesselRecord() = default;
    VesselRecord(const VesselRecord&) = delete;
    VesselRecord& operator=(const VesselRecord&) = delete;
    VesselRecord(VesselRecord&&) = default;
    VesselRecord& operator=(VesselRecord&&) = default;

    OBJHANDLE handle = nullptr;
    std::uint32_t slot = 0;
    std::string name;
    LoadedModule* module = nullptr;  // null: a vessel the host runs itself
    int flightModel = 0;
    bool focusEnabled = true;
    int removalRequests = 0;

    double size = 0;
    VECTOR3 cameraOffset{};
    std::uint32_t touchdownPoints = kNoIndex;  // in the host's table of them; kNoIndex: not set
    // The first tank and thruster are linked from the vessel's body.
    int tankCount = 0, thrusterCount = 0, meshCount = 0;
    std::uint32_t lastTank = kNoIndex, lastThruster = kNoIndex;
    LinkedList streams, meshes;
};

// Copies of a vessel's setup, for whoever inspects or reports on it.
struct TankView {
    int id;
    double capacity, mass, efficiency;
};
struct ThrusterView {
    int id;
    int tankId;
    VECTOR3 position, direction;
    double maxThrust, isp, ispReference, pressureReference, level;
};
struct StreamView {
    int thrusterId;
    VECTOR3 position;
    PARTICLESTREAMSPEC spec;
};
struct MeshView {
    std::string name;
    MeshSummary summary;  // not read when the host reads no mesh files
    std::shared_ptr<const Mesh> mesh;  // what was read; null when nothing was
};

}  // namespace standin
