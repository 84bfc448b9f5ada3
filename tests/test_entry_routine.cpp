// The entry routine on its own, linked into this program with an InitLib and
// a GetProcAddress that record every call, so that each reason code can be
// delivered by hand.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "orbiter_api.h"
#include "platform.h"

namespace {

// Every (handle, name) pair passed to GetProcAddress, in call order; tests compare the whole
// vector, so the order in which DllMain looks names up is checked too.
std::vector<std::pair<HMODULE, std::string>> g_lookups;
std::vector<HINSTANCE> g_exitCalls;
std::vector<HINSTANCE> g_initLibCalls;
// While this is null, every lookup returns null and DllMain finds no exit function to call at
// detach.
const char* g_exported = nullptr;  // the one exit function name the fake module exports

// The function GetProcAddress hands out for the exported name, so a call to the exit function at
// detach shows up in g_exitCalls with the instance it was given.
void recordExit(HINSTANCE instance) { g_exitCalls.push_back(instance); }

// The address of a function-local static stays fixed for the program's life, so every call yields
// the same non-null handle and results can be compared against it.
HINSTANCE fakeInstance() {
    static int anchor;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

class EntryRoutineTest : public ::testing::Test {
protected:
    // The globals outlive each test, so they are cleared first to keep one test's calls out of the
    // next one's expectations.
    void SetUp() override {
        g_initLibCalls.clear();
        g_lookups.clear();
        g_exitCalls.clear();
        g_exported = nullptr;
    }
};

TEST_F(EntryRoutineTest, AttachRegistersThenLooksUpBothNamesOnItsOwnHandle) {
    EXPECT_EQ(DllMain(fakeInstance(), DLL_PROCESS_ATTACH, nullptr), 1);
    EXPECT_EQ(g_initLibCalls, std::vector<HINSTANCE>{fakeInstance()});
    const std::vector<std::pair<HMODULE, std::string>> expected = {
        {fakeInstance(), "ExitModule"}, {fakeInstance(), "opcDLLExit"}};
    EXPECT_EQ(g_lookups, expected);
    EXPECT_EQ(DllMain(fakeInstance(), DLL_PROCESS_DETACH, nullptr), 1);
    // Neither name was found at attach, so detach has nothing to call.
    EXPECT_TRUE(g_exitCalls.empty());
}

TEST_F(EntryRoutineTest, AFoundExitModuleStopsTheLookupAndIsCalledAtDetach) {
    g_exported = "ExitModule";
    DllMain(fakeInstance(), DLL_PROCESS_ATTACH, nullptr);
    // Only one lookup: once ExitModule is found, opcDLLExit is never asked for.
    ASSERT_EQ(g_lookups.size(), 1u);
    EXPECT_TRUE(g_exitCalls.empty());
    DllMain(fakeInstance(), DLL_PROCESS_DETACH, nullptr);
    EXPECT_EQ(g_exitCalls, std::vector<HINSTANCE>{fakeInstance()});
}

TEST_F(EntryRoutineTest, ThreadNotificationsChangeNothingAndReturnOne) {
    g_exported = "opcDLLExit";
    for (DWORD reason : {DWORD{DLL_THREAD_ATTACH}, DWORD{DLL_THREAD_DETACH}}) {
        EXPECT_EQ(DllMain(fakeInstance(), reason, nullptr), 1);
    }
    // Thread reasons reach neither InitLib nor GetProcAddress, even with opcDLLExit exported.
    EXPECT_TRUE(g_initLibCalls.empty());
    EXPECT_TRUE(g_lookups.empty());
    EXPECT_TRUE(g_exitCalls.empty());
}

}  // namespace

// Defined outside the anonymous namespace so it has external linkage and the entry routine's calls
// resolve to it.
void InitLib(HINSTANCE module) { g_initLibCalls.push_back(module); }

// Records every lookup, then compares the name as text, not by pointer, and returns recordExit
// only for the exported name.
FARPROC GetProcAddress(HMODULE module, const char* name) {
    g_lookups.emplace_back(module, name);
    if (g_exported && name == std::string(g_exported))
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&recordExit));
    return nullptr;
}
