// No dynamic linker: the program is linked with --wrap=srand and --wrap=rand,
// and its clock_gettime takes the C library's weak name.
#include "libc_originals.h"

extern "C" void __real_srand(unsigned seed);
extern "C" int __real_rand();
extern "C" int __clock_gettime(clockid_t clock, timespec* now);

namespace libc_originals {
int clockGettime(clockid_t clock, timespec* now) { return __clock_gettime(clock, now); }
void srand(unsigned seed) { __real_srand(seed); }
int rand() { return __real_rand(); }
}  // namespace libc_originals

extern "C" void __wrap_srand(unsigned seed) noexcept { libc_probes::srandProbe(seed); }
extern "C" int __wrap_rand() noexcept { return libc_probes::randProbe(); }
