// The program defines and exports srand and rand (and clock_gettime,
// libc_probes.cpp): a module it loads binds to them, and the C library's
// own are the next definitions the dynamic linker finds.
#include <dlfcn.h>

#include "libc_originals.h"

namespace {
template <typename Function>
Function original(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

namespace libc_originals {
int clockGettime(clockid_t clock, timespec* now) {
    static const auto real = original<int (*)(clockid_t, timespec*)>("clock_gettime");
    return real(clock, now);
}
void srand(unsigned seed) {
    static const auto real = original<void (*)(unsigned)>("srand");
    real(seed);
}
int rand() {
    static const auto real = original<int (*)()>("rand");
    return real();
}
}  // namespace libc_originals

extern "C" void srand(unsigned seed) noexcept { libc_probes::srandProbe(seed); }
extern "C" int rand() noexcept { return libc_probes::randProbe(); }
