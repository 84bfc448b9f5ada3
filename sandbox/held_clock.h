// The held clock: the steady clock as the sandbox holds it for the module.
// The debris module seeds its generator from the steady clock, read at its
// load and at each creation. On Linux the sandbox defines that clock's
// function itself and exports it, so a module it loads binds to it: while
// the sandbox holds the clock, every reading is the held one; otherwise
// readings pass to the system's clock. Elsewhere (Windows) the module reads
// the system's clock, and holding is not available. In WebAssembly the
// module is linked into the program and reads its clock when the program
// starts: the clock reads the load moment then, and moves on from there.
// (platform/*_held_clock.cpp)
#pragma once

namespace sandbox::held_clock {

// What the held clock reads at the module's load: an arbitrary moment far
// from zero, the same on every run.
constexpr long long kLoadNanoseconds = 1'000'000'000'000;

bool canHold();
// Every reading of the steady clock returns this many nanoseconds, until
// release(); the sandbox's own timing (progress) reads it too meanwhile.
void hold(long long nanoseconds);
void release();

// Holds the clock only for a scope: around a module's load or a creation.
class Held {
public:
    explicit Held(long long nanoseconds) { hold(nanoseconds); }
    ~Held() { release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

}  // namespace sandbox::held_clock
