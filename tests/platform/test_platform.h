// What the tests ask of the platform they run on; CMake picks one file per
// platform (posix_test_platform.cpp, windows_test_platform.cpp).
#pragma once

namespace test_platform {

// Memory in use, in KiB: the live bytes of the C runtime's heap, which the
// module and the host allocate from; 0 where the runtime cannot tell.
long memoryInUseKiB();
long peakResidentKiB();
// How the crash guard names a module's access to a bad address.
const char* badAddressFaultName();

}  // namespace test_platform
