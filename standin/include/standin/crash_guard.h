// While the host is inside a call into a module, a fault there (a bad
// address, an illegal instruction, a division by zero, a stack overflow) is
// named in one line on stderr (the module's file, the call, the vessel, the
// signal or exception) and the process exits with kModuleFaultExitCode
// instead of dying without a word. Faults outside module calls keep the
// platform's usual end. Under the sanitizers and valgrind the guard steps
// aside: their own reports name the fault better; so it does in
// WebAssembly, where a fault is a trap that ends the whole program.
#pragma once

namespace standin {

constexpr int kModuleFaultExitCode = 70;

// What the guard asks, at a fault, of whoever makes the module calls: the
// module's file, the call and the vessel (null for none), or false when no
// module call is under way. It may only read memory.
using CallDescriber = bool (*)(const void* owner, const char** module, const char** call,
                               const char** vessel);

// Installs the guard once per process and makes the owner the one it asks;
// false where the guard steps aside.
bool installCrashGuard(const void* owner, CallDescriber describe);
// The owner is gone: faults are no longer the guard's to name.
void releaseCrashGuard(const void* owner);
// What the guard does after naming a module's fault and before the process
// ends, such as removing the program's temporary files. It runs in a signal
// handler: only calls that are safe there.
using FaultCleanup = void (*)();
void setFaultCleanup(FaultCleanup cleanup);
bool crashGuardActive();
// True under the sanitizers and valgrind, and in WebAssembly, where the guard
// is not installed.
bool crashGuardStepsAside();

}  // namespace standin
