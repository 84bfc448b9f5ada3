#include <malloc.h>
#include <sys/resource.h>

#include "test_platform.h"

namespace test_platform {

// Under a sanitizer or valgrind, whose allocators hold freed memory back,
// glibc tells 0.
long memoryInUseKiB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const char* badAddressFaultName() { return "SIGSEGV"; }

}  // namespace test_platform
