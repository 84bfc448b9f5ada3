// What programs can see of a vessel in the stand-in host: copies of its
// setup and of its moving values, taken at one moment. Plain values; none
// refers back into the host.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orbiter_api.h"
#include "standin/addon_files/mesh_file.h"
#include "standin/limits.h"

namespace standin {

class LoadedModule;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline VECTOR3 toVector(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 toVec3(const VECTOR3& v) { return {v.x, v.y, v.z}; }

// The host's entry for a vessel in the simulation: who runs it and what the
// module set on it directly.
struct VesselEntry {
    OBJHANDLE handle = nullptr;
    std::string name;
    LoadedModule* module = nullptr;  // null: a vessel the host runs itself
    int flightModel = 0;
    bool focusEnabled = true;
    int removalRequests = 0;
    double size = 0;
    VECTOR3 cameraOffset{};
};

// Where a vessel is and what it reports when asked.
struct VesselState {
    Vec3 position;  // m; y is the altitude
    Vec3 velocity;  // m/s
    double emptyMass = 0;
    double lowestPoint = 0;  // of the touchdown points, in the vessel's frame
    double airspeed = 0;
    bool groundContact = false;
};

// Ids are 1-based, in creation order within the vessel.
struct TankView {
    int id;
    double capacity, mass, efficiency;
};
struct ThrusterView {
    int id;
    int tankId;  // 0: none
    VECTOR3 position, direction;  // the direction as the module last set it
    double maxThrust, isp, ispReference, pressureReference, level;
};
struct StreamView {
    int thrusterId;
    VECTOR3 position;
    PARTICLESTREAMSPEC spec;
};
struct MeshView {
    std::string name;
    std::shared_ptr<const Mesh> mesh;  // what was read; null when nothing was
};

// Everything a module set a vessel up with.
struct VesselSetup {
    double size = 0;
    double emptyMass = 0;
    VECTOR3 cameraOffset{};
    std::vector<VECTOR3> touchdownPoints;  // empty until the module sets them
    std::vector<TankView> tanks;
    std::vector<ThrusterView> thrusters;
    std::vector<StreamView> streams;
    std::vector<MeshView> meshes;
};

// A vessel's moving values at one moment. Fixed in size, so that a program
// can take them for thousands of vessels at every step without allocating.
struct VesselMotion {
    Vec3 position, velocity;
    double airspeed = 0;
    bool groundContact = false;
    std::uint8_t thrusterCount = 0, tankCount = 0;
    std::array<float, limits::kMaxThrusters> thrusterLevels{};  // in creation order
    std::array<float, limits::kMaxTanks> tankMasses{};          // kg, in creation order
};

}  // namespace standin
