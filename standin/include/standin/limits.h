// Every bound the host library and the sandbox keep, one name per number.
// Add-on files are someone else's, and a scenario is a user's: each count,
// size and value they bring is checked against these before anything is
// kept for it, and a run stays finite and its printed values readable.
#pragma once

#include <cstddef>

namespace standin::limits {

// Per vessel: what a module may set up.
constexpr int kMaxTanks = 8;
constexpr int kMaxThrusters = 8;

// Names an add-on or a scenario gives: a module, a mesh, a vessel.
constexpr std::size_t kMaxNameLength = 64;

// Files, read whole into memory.
constexpr std::size_t kMaxMeshFileBytes = 16u << 20;
constexpr std::size_t kMaxSettingsFileBytes = 64u << 10;  // a class configuration or a scenario
constexpr std::size_t kMaxViewerScriptBytes = 16u << 20;
constexpr std::size_t kMaxLineBytes = 1024;  // of a mesh or a class configuration

// Mesh files.
constexpr long kMaxMeshGroups = 4096;
constexpr long kMaxMeshVertices = 1000000;   // in all groups together
constexpr long kMaxMeshTriangles = 1000000;  // in all groups together
constexpr long kMaxMeshMaterials = 1024;
constexpr long kMaxMeshTextures = 1024;

// Class configuration files.
constexpr std::size_t kMaxConfigKeys = 256;  // distinct keys

// Scenarios, from a file or the sandbox's options.
constexpr double kMinStep = 1e-6, kMaxStep = 1000;  // s
constexpr double kMaxTimeLimit = 1e7;               // s
constexpr double kMaxDistance = 1e6;                // m, any coordinate, height or spread
constexpr double kMaxSpeed = 1e4;                   // m/s, any velocity component
constexpr int kMaxDebris = 1000000;                 // in a whole scenario
constexpr int kMaxSpacingMs = 1000;
constexpr double kMaxSteps = 1e9;  // a run that would take more is refused
constexpr double kMinFrameRate = 1, kMaxFrameRate = 1000;  // frames per simulated second

}  // namespace standin::limits
