// The add-on tree a run reads, as a host's installation lays it out:
// Config/Vessels/Hulkfall.cfg names the module in Modules/, whose meshes are
// in Meshes/; Scenarios/Hulkfall/default.toml is the default scenario, and
// share/hulkfall/ holds the replay page's viewer and program. Every path in
// it is written here once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin/host.h"

namespace sandbox {

struct AddonPaths {
    std::filesystem::path root;
    std::filesystem::path classConfig;
    std::filesystem::path modules;
    std::string moduleSuffix;  // ".so", ".dll", ".wasm"
    std::filesystem::path meshes;
    std::filesystem::path defaultScenario;
    std::filesystem::path share;
    std::filesystem::path viewerScript;  // in share
    std::filesystem::path webProgram;    // in share: the page's WebAssembly program

    // The tree at root; empty: the tree the program sits in.
    static AddonPaths at(const std::string& root);
    std::filesystem::path module(const std::string& name) const;
};

// The module the class configuration names, loaded, with its file.
struct LoadedAddon {
    standin::LoadedModule* module = nullptr;
    std::filesystem::path modulePath;
};

// Loads the module and points the host at the meshes; false, with a
// message, when the configuration names no loadable module.
bool loadAddon(standin::Host& host, const AddonPaths& paths, LoadedAddon* addon, std::string* error);

// The files a run may read, each with what it is, the scenario file among
// them when one is given: no output may name one.
std::vector<std::pair<std::filesystem::path, std::string>> addonInputs(
    const AddonPaths& paths, const std::optional<std::filesystem::path>& scenario);

}  // namespace sandbox
