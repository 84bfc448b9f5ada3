// A module that faults inside a callback: the host names the module, the
// callback and the vessel in one line and exits with its own code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "standin/crash_guard.h"
#include "platform/test_platform.h"
#include "standin/host.h"

namespace {

void stepAFaultingModule() {
    standin::Host host;
    std::string error;
    standin::LoadedModule* module = host.loadModule(FAULTING_MODULE, &error);
    if (!module) std::exit(1);
    host.addPlainVessel("user");
    host.createVessel(*module, "wreck");
    host.step(0.1);
    std::exit(0);  // the fault did not happen
}

TEST(CrashGuardDeathTest, AFaultInACallbackIsNamedWithModuleCallbackAndVessel) {
    if (standin::crashGuardStepsAside())
        GTEST_SKIP() << "under a sanitizer or valgrind, whose own report names the fault";
    {
        standin::Host host;  // installs the guard
        ASSERT_TRUE(standin::crashGuardActive());
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stepAFaultingModule(), ::testing::ExitedWithCode(standin::kModuleFaultExitCode),
                std::string("the module .*FaultingModule.* crashed in clbkPreStep of wreck: ") +
                    test_platform::badAddressFaultName());
}

}  // namespace
