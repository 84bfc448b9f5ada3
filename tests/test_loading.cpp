// Loading and unloading module files: what the entry routine does at attach
// and detach, and how the host's loader reports files it cannot use.
#include <cstdio>
#include <fstream>

#include "exit_calls.h"
#include "module_test.h"

namespace {

// The %p text lets the handle the host holds and the instance an exit function recorded be
// compared as equal strings; snprintf cuts the text to fit the 32 bytes rather than writing past
// them.
std::string pointerText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

using LoadingTest = HostTest;

// initLibInstances equalling a one-element list proves InitLib ran exactly once, and with the
// handle the host got for this very module rather than some other instance.
TEST_F(LoadingTest, InitLibReceivesTheModulesOwnHandleOnceAtLoad) {
    standin::LoadedModule* module = loadOrFail(HULKFALL_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->handle(), nullptr);
    EXPECT_EQ(initLibInstances(), std::vector<HINSTANCE>{module->handle()});
    EXPECT_EQ(host.log().textsOf(standin::Operation::InitLib), std::vector<std::string>{"InitLib()"});
}

// One module file, and the exit function its unload should call with the module's own handle.
struct ExitCase {
    const char* label;
    const char* path;
    const char* calledAtUnload;  // null: no exit function
};
// Lets gtest print a case by its label rather than as raw bytes.
void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.label; }

class ExitFunctionTest : public LoadingTest, public ::testing::WithParamInterface<ExitCase> {};

// Checks that unloading calls the one exit function chosen at attach, exactly once, passing the
// module's handle.
TEST_P(ExitFunctionTest, DetachCallsTheExitFunctionFoundAtAttach) {
    const ExitCase& c = GetParam();
    standin::LoadedModule* module = loadOrFail(c.path);
    ASSERT_NE(module, nullptr);
    // The handle text is taken here, while module is still the loaded object; the expected entry
    // is built from it after the unload.
    const std::string handle = pointerText(module->handle());
    // Drops calls recorded before this point, so only what the unload itself calls is compared.
    clearExitCalls();
    host.unloadModule(module);
    std::vector<std::string> expected;
    // A null calledAtUnload expects an empty list; otherwise one entry such as "ExitModule(<handle
    // text>)".
    if (c.calledAtUnload) expected.push_back(std::string(c.calledAtUnload) + "(" + handle + ")");
    std::vector<std::string> exitCalls;
    // Each recorded call is put in the same "function(instance)" form, so one vector comparison
    // checks the function chosen, the handle it got and how many calls were made.
    for (std::size_t i = 0; i < exitCallCount(); ++i)
        exitCalls.push_back(std::string(exitCall(i).function) + "(" +
                            pointerText(exitCall(i).instance) + ")");
    EXPECT_EQ(exitCalls, expected);
}

// A module exporting both names must have ExitModule called and not opcDLLExit; one exporting
// neither must see no call. The last argument names each case by its label.
INSTANTIATE_TEST_SUITE_P(
    Modules, ExitFunctionTest,
    ::testing::Values(ExitCase{"ExportsBothPrefersExitModule", EXIT_MODULE_TEST, "ExitModule"},
                      ExitCase{"ExportsOnlyOpcDLLExit", DLL_EXIT_TEST, "opcDLLExit"},
                      ExitCase{"HulkfallExportsNeither", HULKFALL_MODULE, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(LoadingTest, UnloadingReallyUnmapsTheModule) {
    standin::LoadedModule* module = loadOrFail(HULKFALL_MODULE);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(standin::isModuleResident(HULKFALL_MODULE));
    OBJHANDLE debris = host.createVessel(*module, "debris");
    ASSERT_NE(debris, nullptr);
    host.unloadModule(module);
    // The vessel was destroyed by the unload, so the host no longer finds its handle.
    EXPECT_EQ(host.find(debris), nullptr);  // its vessels went first
    EXPECT_FALSE(standin::isModuleResident(HULKFALL_MODULE));
}

// Module-wide values must start fresh at each load: the second load returns 9, where a module
// still holding the first load's 5 would return 5.
TEST_F(LoadingTest, AReloadedModuleStartsWithFreshModuleWideValues) {
    standin::LoadedModule* first = loadOrFail(HULKFALL_MODULE);
    ASSERT_NE(first, nullptr);
    host.script().date2IntAnswer = 5;
    EXPECT_EQ(first->GetModuleVersion(), 5);
    host.unloadModule(first);

    standin::LoadedModule* second = loadOrFail(HULKFALL_MODULE);
    ASSERT_NE(second, nullptr);
    host.script().date2IntAnswer = 9;
    EXPECT_EQ(second->GetModuleVersion(), 9);  // a kept 5 would survive a missed unload
    // initLibInstances gathers across both loads within the test, so two loads give two entries.
    EXPECT_EQ(initLibInstances().size(), 2u);
}

struct BadFileCase {
    const char* label;
    std::string path;
    std::string mentions;  // besides the path
};
void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.label; }

// Writes a text file that has the module suffix but is not a loadable module; it is written while
// the case list is built.
std::string notAModule() {
    const std::string path = ::testing::TempDir() + "not_a_module" + MODULE_SUFFIX;
    std::ofstream(path) << "MSHX1\nthis is not a module\n";
    return path;
}

class BadModuleFileTest : public LoadingTest, public ::testing::WithParamInterface<BadFileCase> {};

// A failed load returns null and leaves an error that quotes the path and what failed.
TEST_P(BadModuleFileTest, LoaderNamesTheFileAndWhatFailed) {
    const BadFileCase& c = GetParam();
    std::string error;
    EXPECT_EQ(host.loadModule(c.path, &error), nullptr);
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadModuleFileTest,
    ::testing::Values(BadFileCase{"Missing", std::string("/nonexistent/Hulkfall") + MODULE_SUFFIX,
                                  "cannot load module"},
                      BadFileCase{"NotAModule", notAModule(), "cannot load module"},
                      BadFileCase{"LacksOvcExit", INCOMPLETE_MODULE, "'ovcExit'"}),
    [](const auto& info) { return std::string(info.param.label); });

// The loader must not leave a refused module mapped: a module missing an export is unloaded before
// the failure is returned.
TEST_F(LoadingTest, AModuleLackingAnExportIsUnloadedAgain) {
    std::string error;
    ASSERT_EQ(host.loadModule(INCOMPLETE_MODULE, &error), nullptr);
    EXPECT_FALSE(standin::isModuleResident(INCOMPLETE_MODULE));
}

}  // namespace
