#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace sandbox {
namespace {

#if defined(_WIN32)
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
constexpr int kInPlaceFlags = O_WRONLY | O_BINARY;
int writeSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(size));
}
#else
constexpr int kInPlaceFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
ssize_t writeSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
#endif

// Temporary files that a signal must remove, kept where a handler may read
// them without allocating.
constexpr int kMaxTemporaries = 16;
constexpr std::size_t kMaxPathLength = 4096;
char g_temporaries[kMaxTemporaries][kMaxPathLength];
volatile std::sig_atomic_t g_progressShown = 0;
volatile std::sig_atomic_t g_interruptingSignal = 0;  // the first SIGINT or SIGTERM

void registerTemporary(const std::string& path) {
    for (auto& slot : g_temporaries)
        if (slot[0] == '\0' && path.size() < kMaxPathLength) {
            std::memcpy(slot, path.c_str(), path.size() + 1);
            return;
        }
}

void forgetTemporary(const std::string& path) {
    for (auto& slot : g_temporaries)
        if (path == slot) slot[0] = '\0';
}

// The first signal asks the run to end at its next step; a second ends the
// program at once.
extern "C" void onTerminatingSignal(int signal) {
    if (g_interruptingSignal == 0) {
        g_interruptingSignal = signal;
#if defined(_WIN32)
        std::signal(signal, onTerminatingSignal);  // the handler is reset at each delivery
#endif
        return;
    }
    removeTemporaryFiles();
    if (g_progressShown) (void)!::write(2, "\n", 1);
    ::_exit(128 + signal);
}

// A new file beside the destination, created exclusively; -1 on failure.
int createTemporaryBeside(const fs::path& destination, std::string* temporary) {
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    const std::string stem = (folder / ("." + destination.filename().string())).string();
#if defined(_WIN32)
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = stem + "." + std::to_string(_getpid()) + "." + std::to_string(attempt) + ".tmp";
        const int fd = ::_open(temporary->c_str(), kCreateFlags, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
#else
    std::string pattern = stem + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return -1;
    *temporary = pattern;
    // The finished file gets the mode the destination has, or that a new
    // file would get under the user's umask.
    struct stat existing {};
    mode_t mode;
    if (::stat(destination.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    return fd;
#endif
}

std::string describe(const std::string& path, int errorNumber) {
    return path + ": " + std::strerror(errorNumber);
}

// Where a path leads through however many symbolic links, whether or not
// the last one's target exists yet.
fs::path followLinks(fs::path path) {
    std::error_code error;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

}  // namespace

void removeTemporaryFiles() {
    for (auto& slot : g_temporaries)
        if (slot[0] != '\0') ::unlink(slot);
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    return fs::weakly_canonical(fs::absolute(followLinks(a)), error) ==
           fs::weakly_canonical(fs::absolute(followLinks(b)), error);
}

bool isStandardOutput(const std::string& path) {
    if (path == "-") return true;
#if defined(_WIN32)
    return false;
#else
    struct stat named {}, out {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(1, &out) == 0 &&
           named.st_dev == out.st_dev && named.st_ino == out.st_ino;
#endif
}

bool checkOutputPaths(const std::vector<std::string>& paths, std::string* error) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::error_code ignored;
        if (!isStandardOutput(paths[i]) && fs::is_directory(paths[i], ignored)) {
            *error = paths[i] + ": is a directory";
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            const bool bothStandard = isStandardOutput(paths[i]) && isStandardOutput(paths[j]);
            if (bothStandard || sameFile(paths[i], paths[j])) {
                *error = "'" + paths[j] + "' and '" + paths[i] + "' name the same file";
                return false;
            }
        }
    }
    return true;
}

Output::Output(std::string path, int descriptor, bool ownsDescriptor)
    : path_(std::move(path)), descriptor_(descriptor), ownsDescriptor_(ownsDescriptor) {
    struct stat status {};
    interactive_ = ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode);
}

std::unique_ptr<Output> Output::standardOutput() {
    return std::unique_ptr<Output>(new Output("standard output", 1, false));
}

std::unique_ptr<Output> Output::open(const std::string& path, std::string* error) {
    if (isStandardOutput(path)) return standardOutput();
    std::error_code ignored;
    const fs::file_status status = fs::status(path, ignored);
    if (fs::is_directory(status)) {
        *error = path + ": is a directory";
        return nullptr;
    }
    // A link to nothing yet is replaceable too: its target is made only when
    // the run has succeeded.
    const bool replaceable =
        fs::is_regular_file(status) || status.type() == fs::file_type::not_found;
    if (!replaceable) {
        // A FIFO, a device, or a link to one.
        const int fd = ::open(path.c_str(), kInPlaceFlags | (fs::exists(status) ? 0 : O_CREAT), 0666);
        if (fd < 0) {
            *error = describe(path, errno);
            return nullptr;
        }
        return std::unique_ptr<Output>(new Output(path, fd, true));
    }
    // Through a symbolic link, the link stays and its target is replaced.
    const fs::path destination = followLinks(path);
    std::string temporary;
    const int fd = createTemporaryBeside(destination, &temporary);
    if (fd < 0) {
        *error = describe(path, errno);
        return nullptr;
    }
    registerTemporary(temporary);
    std::unique_ptr<Output> output(new Output(path, fd, true));
    output->temporary_ = temporary;
    output->destination_ = destination.string();
    output->interactive_ = false;
    return output;
}

Output::~Output() {
    if (ownsDescriptor_ && descriptor_ >= 0) ::close(descriptor_);
    if (!temporary_.empty() && !committed_) {
        ::unlink(temporary_.c_str());
        forgetTemporary(temporary_);
    }
}

void Output::write(std::string_view text) {
    if (failed()) return;
    buffer_.append(text);
    if (buffer_.size() >= 64 * 1024) flush();
}

void Output::endLine() {
    write("\n");
    if (interactive_) flush();
}

void Output::flush() {
    std::size_t done = 0;
    while (done < buffer_.size() && !failed()) {
        const auto written = writeSome(descriptor_, buffer_.data() + done, buffer_.size() - done);
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (written < 0 && errno != EINTR)
            errorNumber_ = errno;
    }
    buffer_.clear();
}

bool Output::readerGone() const { return errorNumber_ == EPIPE; }

#if defined(_WIN32)
bool Output::isTerminal() const { return _isatty(descriptor_) != 0; }
#else
bool Output::isTerminal() const { return ::isatty(descriptor_) != 0; }
#endif

std::string Output::error() const { return describe(path_, errorNumber_); }

bool Output::finish() {
    flush();
    if (ownsDescriptor_ && descriptor_ >= 0) {
        if (::close(descriptor_) != 0 && !failed()) errorNumber_ = errno;
        descriptor_ = -1;
    }
    return !failed();
}

bool Output::commit() { return finish() && publish(); }

bool Output::publish() {
    if (failed() || temporary_.empty()) return !failed();
    std::error_code error;
    fs::rename(temporary_, destination_, error);
    if (error) {
        errorNumber_ = error.value();
        return false;
    }
    committed_ = true;
    forgetTemporary(temporary_);
    return true;
}

void installSignalHandling() {
    std::signal(SIGINT, onTerminatingSignal);
    std::signal(SIGTERM, onTerminatingSignal);
#if !defined(_WIN32)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void exitForClosedPipe() {
    removeTemporaryFiles();
#if !defined(_WIN32)
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
#endif
    std::_Exit(128 + 13);
}

void setProgressShown(bool shown) { g_progressShown = shown ? 1 : 0; }

int interruptingSignal() { return g_interruptingSignal; }

}  // namespace sandbox
