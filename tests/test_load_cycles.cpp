// Loading and unloading the module a thousand times, as a host that reloads
// add-ons between sessions would: module-wide values start fresh at every
// load, and memory stays flat.
#include <cstdio>

#include "module_test.h"
#include "platform/test_platform.h"

namespace {

using test_platform::memoryInUseKiB;
using test_platform::peakResidentKiB;

using LoadCycleTest = HostTest;

// Every ovcExit must release what its ovcInit made: 48 bytes kept per pair
// would be 4.7 MiB here, and the heap may grow by 64 KiB at most.
TEST_F(LoadCycleTest, AHundredThousandCreateDestroyPairsKeepTheHeapFlat) {
    host.log().setEnabled(false);
    standin::LoadedModule* module = loadOrFail(HULKFALL_MODULE);
    ASSERT_NE(module, nullptr);
    host.addPlainVessel("user");
    const auto pairs = [&](int count) {
        for (int i = 0; i < count; ++i) host.destroyVessel(host.createVessel(*module, "debris"));
    };
    pairs(1000);  // the host's tables reach their size
    const long before = memoryInUseKiB();
    pairs(100000);
    const long growth = memoryInUseKiB() - before;
    std::printf("memory in use grew by %ld KiB over 100 000 create/destroy pairs\n", growth);
    if (before > 0) {
        EXPECT_LT(growth, 64);
    }
}

TEST_F(LoadCycleTest, AThousandCyclesStartFreshAndKeepMemoryFlat) {
    host.log().setEnabled(false);
    long afterWarmUp = 0;
    for (int cycle = 1; cycle <= 1000; ++cycle) {
        standin::LoadedModule* module = loadOrFail(HULKFALL_MODULE);
        ASSERT_NE(module, nullptr) << "cycle " << cycle;
        host.script().date2IntAnswer = cycle;
        ASSERT_EQ(module->GetModuleVersion(), cycle) << "a version kept from an earlier load";
        OBJHANDLE user = host.addPlainVessel("user");
        std::vector<OBJHANDLE> debris;
        for (int i = 0; i < 10; ++i) debris.push_back(host.createVessel(*module, "debris"));
        host.step(1);  // a clock kept from the last load, past 6000, would remove them all
        ASSERT_EQ(host.vesselCount(), 11u) << "cycle " << cycle;
        host.step(700);  // 10 x 700 s: the clock runs out for the next step
        for (int i = 0; i < 5; ++i) host.destroyVessel(debris[i]);
        host.unloadModule(module);  // destroys the other five
        ASSERT_EQ(host.vesselCount(), 1u);
        host.destroyVessel(user);
        ASSERT_FALSE(standin::isModuleResident(HULKFALL_MODULE));
        if (cycle == 100) afterWarmUp = memoryInUseKiB();
    }
    const long growth = memoryInUseKiB() - afterWarmUp;
    std::printf("memory in use grew by %ld KiB over cycles 100 to 1000; peak resident %ld KiB\n",
                growth, peakResidentKiB());
    if (afterWarmUp > 0) {
        EXPECT_LT(growth, 2048);  // a leak of even 3 KiB a cycle would show
    }
}

}  // namespace
