// Every bound the host library keeps, one name per number. Add-on files are
// someone else's: each count, size and value they bring is checked against
// these before anything is kept for it.
#pragma once

#include <cstddef>

namespace standin::limits {

// Per vessel: what a module may set up.
constexpr int kMaxTanks = 8;
constexpr int kMaxThrusters = 8;

// Names an add-on or a program gives: a module, a mesh, a vessel.
constexpr std::size_t kMaxNameLength = 64;

// Files, read whole into memory.
constexpr std::size_t kMaxMeshFileBytes = 16u << 20;
constexpr std::size_t kMaxSettingsFileBytes = 64u << 10;  // a class configuration
constexpr std::size_t kMaxLineBytes = 1024;  // of a mesh or a class configuration

// Mesh files.
constexpr long kMaxMeshGroups = 4096;
constexpr long kMaxMeshVertices = 1000000;   // in all groups together
constexpr long kMaxMeshTriangles = 1000000;  // in all groups together
constexpr long kMaxMeshMaterials = 1024;
constexpr long kMaxMeshTextures = 1024;

// Class configuration files.
constexpr std::size_t kMaxConfigKeys = 256;  // distinct keys

}  // namespace standin::limits
