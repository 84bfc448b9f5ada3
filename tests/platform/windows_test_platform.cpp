/*
 * Answers the tests' platform questions on Windows: heap use by walking the C runtime's heap and
 * summing its used blocks, peak use from the process's peak working set, and the crash guard's
 * fault name.
 */
#include <malloc.h>
#include <windows.h>
#include <psapi.h>

#include "test_platform.h"

namespace test_platform {

long memoryInUseKiB() {
    _HEAPINFO entry{};
    std::size_t used = 0;
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) used += entry._size;
    return static_cast<long>(used / 1024);
}

long peakResidentKiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

const char* badAddressFaultName() { return "access violation"; }

}  // namespace test_platform
