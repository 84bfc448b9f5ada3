// The Windows loader notifies every loaded module of each thread's start and
// end; the entry routine does nothing with them.
#include <windows.h>

#include "exit_calls.h"
#include "module_test.h"

namespace {

using LoadingTest = HostTest;

DWORD WINAPI doNothing(LPVOID) { return 0; }

TEST_F(LoadingTest, ThreadNotificationsChangeNothing) {
    standin::LoadedModule* module = loadOrFail(EXIT_MODULE_TEST);
    ASSERT_NE(module, nullptr);
    clearExitCalls();
    const std::size_t callsBefore = host.log().calls().size();
    for (int i = 0; i < 3; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    EXPECT_EQ(host.log().calls().size(), callsBefore);  // no InitLib
    EXPECT_EQ(exitCallCount(), 0u);
    EXPECT_EQ(initLibInstances().size(), 1u);
    EXPECT_NE(module->GetModuleVersion(), 0);  // and the module still answers
}

}  // namespace
