// Files and signals on POSIX systems: Linux, and WebAssembly's C library.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace sandbox::platform {

namespace {
// The standard descriptors the program was started without.
bool g_startedClosed[3] = {};
}  // namespace

void holdClosedStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        g_startedClosed[descriptor] = true;
        // open() takes the lowest free number: this one, as the lower ones are held.
        const int held = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != descriptor) {
            ::dup2(held, descriptor);
            ::close(held);
        }
    }
}

int openInPlace(const std::string& path, bool create, bool (*stopWaiting)()) {
    // Without O_NONBLOCK, open() would wait for a FIFO's reader through any
    // signal (the handlers restart calls); with it, ENXIO says none is there yet.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
    int fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == ENXIO) {
        if (stopWaiting()) {
            errno = EINTR;
            return -1;
        }
        // A signal ends the sleep early: an interrupt is seen at once.
        const timespec pause{0, 20'000'000};
        ::nanosleep(&pause, nullptr);
        fd = ::open(path.c_str(), flags, 0666);
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool mayWrite(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }

namespace {

// Removes "<stem>.<pid>.XXXXXX" files whose process is gone: what a run
// killed outright (SIGKILL, a power cut) left beside the same path.
void removeTemporariesOfDeadRuns(const std::string& stem) {
    const std::filesystem::path stemPath(stem);
    const std::string prefix = stemPath.filename().string() + ".";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(stemPath.parent_path(), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());  // "<pid>.XXXXXX"
        const std::size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string::npos || rest.size() - dot - 1 != 6 ||
            rest.find_first_not_of("0123456789") != dot)
            continue;
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH) ::unlink(entry.path().c_str());
    }
}

}  // namespace

int createTemporary(const std::string& stem, const std::filesystem::path& destination,
                    std::string* temporary) {
    removeTemporariesOfDeadRuns(stem);
    // The process id in the name tells a later run whether its writer lives.
    std::string pattern = stem + "." + std::to_string(::getpid()) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return -1;
    *temporary = pattern;
    // The finished file gets the mode the destination has, or that a new
    // file would get under the user's umask, and the destination's owner and
    // group where the user may give them (root may; others may keep a group
    // they are in).
    struct stat existing {};
    mode_t mode;
    if (::stat(destination.c_str(), &existing) == 0) {
        (void)!::fchown(fd, existing.st_uid, existing.st_gid);
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    return fd;
}

long writeSome(int descriptor, const char* data, std::size_t size) {
    // What goes to a standard stream the program was started without fails
    // as it would have, though /dev/null holds its place.
    if (descriptor >= 1 && descriptor <= 2 && g_startedClosed[descriptor]) {
        errno = EBADF;
        return -1;
    }
    return static_cast<long>(::write(descriptor, data, size));
}

int closeDescriptor(int descriptor) { return ::close(descriptor); }

bool isTerminal(int descriptor) { return ::isatty(descriptor) != 0; }

bool isInteractive(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode);
}

bool namesStandardOutput(const std::string& path) {
    struct stat named {}, out {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(1, &out) == 0 && named.st_dev == out.st_dev &&
           named.st_ino == out.st_ino;
}

void removeFile(const char* path) { ::unlink(path); }

void writeToStandardError(std::string_view text) { (void)!::write(2, text.data(), text.size()); }

void exitAtOnce(int code) { ::_exit(code); }

void catchTerminatingSignals(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    // A terminal that hangs up ends the run as SIGTERM does, its outputs
    // kept as they were and no temporary left.
    std::signal(SIGHUP, handler);
    std::signal(SIGPIPE, SIG_IGN);
}

void keepCatching(int, void (*)(int)) {}  // a handler set by signal() stays

}  // namespace sandbox::platform
