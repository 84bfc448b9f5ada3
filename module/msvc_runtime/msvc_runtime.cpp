// What Microsoft's C++ runtime would bring to code built for its ABI and
// linked without it (the module, and the stand-in's bridge): the allocation
// functions it calls, and the marker that floating point is used. The C
// functions themselves (malloc, free, rand, srand) are the C runtime DLL's,
// msvcrt.dll, through Wine's import library. The DLL's start-up is
// msvc_dll_start.cpp.
#include <cstdlib>
#include <new>

namespace std {
const nothrow_t nothrow{};
}

// Any code that uses floating point refers to this symbol, which
// Microsoft's runtime defines; its value means nothing.
extern "C" int _fltused = 0x9875;

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
