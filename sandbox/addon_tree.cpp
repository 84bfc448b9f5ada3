/*
 * Lays out an add-on tree's paths from one root, loads the module its class configuration names,
 * and lists every file a run may read. AddonPaths::at fixes each path once, relative to the root.
 * loadAddon reads the configuration, requires ClassName and then Module, checks that the module
 * name is plain, and loads it from Modules/ with the platform's suffix. Only after a successful
 * load does it point the host at Meshes/. addonInputs pairs each fixed input with a description,
 * then adds the regular files it finds in Modules/ and Meshes/.
 */
#include "addon_tree.h"

#include "platform/platform.h"
#include "standin/addon_files/class_config.h"
#include "standin/addon_files/plain_name.h"

namespace fs = std::filesystem;

namespace sandbox {

// An empty root falls back to the platform's default root; every other path is built from
// paths.root, so they all move with it.
AddonPaths AddonPaths::at(const std::string& root) {
    AddonPaths paths;
    paths.root = root.empty() ? platform::defaultAddonRoot() : fs::path(root);
    paths.classConfig = paths.root / "Config" / "Vessels" / "Hulkfall.cfg";
    paths.modules = paths.root / "Modules";
    paths.moduleSuffix = platform::moduleSuffix();
    paths.meshes = paths.root / "Meshes";
    paths.defaultScenario = paths.root / "Scenarios" / "Hulkfall" / "default.toml";
    paths.share = paths.root / "share" / "hulkfall";
    paths.viewerScript = paths.share / "viewer.js";
    paths.webProgram = paths.share / "web-program.html";
    return paths;
}

// For a name N and the suffix ".so" this yields root/Modules/N.so; the name is joined as given,
// which is why loadAddon checks that it is plain first.
fs::path AddonPaths::module(const std::string& name) const { return modules / (name + moduleSuffix); }

bool loadAddon(standin::Host& host, const AddonPaths& paths, LoadedAddon* addon, std::string* error) {
    standin::ClassConfig config;
    if (!standin::readClassConfig(paths.classConfig.string(), &config, error)) return false;
    const std::string* className = config.require("ClassName", error);
    // Module is looked up only when ClassName was found, so the error holds the first missing
    // key's message, and either failure leaves moduleName null.
    const std::string* moduleName = className ? config.require("Module", error) : nullptr;
    if (!moduleName) return false;
    // The configuration is someone else's file: the module it names must be
    // a plain name, looked up in Modules/ alone.
    if (std::string why; !standin::isPlainName(*moduleName, &why)) {
        *error = paths.classConfig.string() + ":" + std::to_string(config.lines.at("Module")) +
                 ": Module: not a plain module name (" + why + ")";
        return false;
    }
    const fs::path modulePath = paths.module(*moduleName);
    standin::LoadedModule* module = host.loadModule(modulePath.string(), error);
    // The host's own message is extended with the configuration's path, so the user sees which
    // file named the module.
    if (!module) {
        *error += " (named by " + paths.classConfig.string() + ")";
        return false;
    }
    host.setMeshDirectory(paths.meshes.string());
    *addon = {module, modulePath};
    return true;
}

std::vector<std::pair<fs::path, std::string>> addonInputs(const AddonPaths& paths,
                                                         const std::optional<fs::path>& scenario) {
    std::vector<std::pair<fs::path, std::string>> inputs = {
        {paths.classConfig, "the class configuration"},
        {paths.viewerScript, "the viewer's script"},
        {paths.webProgram, "the page's WebAssembly program"}};
    // The scenario is listed only when one is given.
    if (scenario) inputs.push_back({*scenario, "the scenario"});
    // The module and the meshes it may ask for.
    for (const auto& [folder, what] : {std::pair{paths.modules, "a module"}, std::pair{paths.meshes, "a mesh"}}) {
        // Errors are ignored: a missing or unreadable folder adds no entries. directory_iterator
        // does not descend into subfolders, and only regular files are listed.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored))
            if (entry.is_regular_file(ignored)) inputs.push_back({entry.path(), what});
    }
    return inputs;
}

}  // namespace sandbox
