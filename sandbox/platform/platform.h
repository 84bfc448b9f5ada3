// What the sandbox asks of the system it runs on. Each platform has its own
// files here, and CMake picks them (Linux: posix_* and linux_*; Windows:
// windows_*; WebAssembly: posix_* and wasm_*): no other file of the sandbox
// asks which platform it is on.
//
// One convention throughout: a descriptor is an int, and a call that fails
// returns -1 (or false) with errno set, as the C library's do.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox::platform {

// The process.
// Where the add-on tree is when --root is not given: the tree the program
// sits in (<root>/bin), or the program's own file system in WebAssembly.
std::filesystem::path defaultAddonRoot();
// What a module's file name ends in: ".so", ".dll", ".wasm".
const char* moduleSuffix();
// Tunes the process before any work: the allocator, where it can be.
void prepareProcess();
// The files the running program is made of: its executable and every
// library it has loaded (the module among them, once loaded); none where
// the platform does not tell.
std::vector<std::filesystem::path> programFiles();
// A path that names the file standard input reads, or empty.
std::filesystem::path standardInputFile();

// Files and descriptors.
// POSIX builds, at start (prepareProcess): a standard descriptor (0-2) the
// program was started without is opened on /dev/null, so that no output
// file takes its number and the timeline never lands in a CSV; writes
// through writeSome to standard output or error then still fail (EBADF).
void holdClosedStandardDescriptors();
// Opens an existing FIFO or device (or makes a plain file) for writing in
// place. A FIFO with no reader yet is waited for, asking stopWaiting now and
// then; when it says stop, -1 with errno EINTR.
int openInPlace(const std::string& path, bool create, bool (*stopWaiting)());
// True when the user may write the existing file at the path, as the shell
// asks before it writes through a redirection.
bool mayWrite(const std::filesystem::path& path);
// A new file "<stem>.<process id>.<something>" made exclusively, with the
// permissions the destination has or a new file would get; its name in
// *temporary. On POSIX systems, such files of processes that are gone (a
// run killed outright) are removed first.
int createTemporary(const std::string& stem, const std::filesystem::path& destination,
                    std::string* temporary);
long writeSome(int descriptor, const char* data, std::size_t size);
int closeDescriptor(int descriptor);
bool isTerminal(int descriptor);
// True for a descriptor that is not a regular file (a terminal, a pipe),
// whose reader may be watching line by line.
bool isInteractive(int descriptor);
// True when the path names the file that descriptor 1 goes to.
bool namesStandardOutput(const std::string& path);

// Fit for a signal handler: the system's calls and nothing else.
void removeFile(const char* path);
void writeToStandardError(std::string_view text);
[[noreturn]] void exitAtOnce(int code);

// Signals.
// SIGINT and SIGTERM (and SIGHUP where there is one) go to the handler; a
// closed pipe shows as a failed write (EPIPE) rather than killing the
// program, so that the output it was is named and the others kept.
void catchTerminatingSignals(void (*handler)(int));
// Called from the handler: where the platform resets a handler at each
// delivery, sets it again.
void keepCatching(int signal, void (*handler)(int));
}  // namespace sandbox::platform
