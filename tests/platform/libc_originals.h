// The C library's own functions behind the probes (libc_probes.h), and the
// names the probes take in its place: found through the dynamic linker
// where the program's definitions interpose (posix_libc_originals.cpp);
// wrapped at link time in WebAssembly (wasm_libc_originals.cpp).
#pragma once

#include <time.h>

namespace libc_originals {
int clockGettime(clockid_t clock, timespec* now);
void srand(unsigned seed);
int rand();
}  // namespace libc_originals

// The probes, which the platform file exports under the C library's names.
namespace libc_probes {
void srandProbe(unsigned seed);
int randProbe();
}  // namespace libc_probes
