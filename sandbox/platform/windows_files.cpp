// Files and signals on Windows, through the C runtime's descriptors.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

namespace sandbox::platform {

// Windows has no FIFOs in the file system to wait on.
int openInPlace(const std::string& path, bool create, bool (*)()) {
    return ::open(path.c_str(), O_WRONLY | O_BINARY | (create ? O_CREAT : 0), 0666);
}

bool mayWrite(const std::filesystem::path& path) { return ::_waccess(path.c_str(), 2) == 0; }

int createTemporary(const std::string& stem, const std::filesystem::path&, std::string* temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = stem + "." + std::to_string(_getpid()) + "." + std::to_string(attempt) + ".tmp";
        const int fd = ::_open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY,
                               _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

long writeSome(int descriptor, const char* data, std::size_t size) {
    return ::_write(descriptor, data, static_cast<unsigned>(size));
}

int closeDescriptor(int descriptor) { return ::_close(descriptor); }

bool isTerminal(int descriptor) { return ::_isatty(descriptor) != 0; }

bool isInteractive(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode);
}

// Windows gives a file no number that two opened names could be compared
// by here: only "-" is standard output.
bool namesStandardOutput(const std::string&) { return false; }

void removeFile(const char* path) { ::_unlink(path); }

void writeToStandardError(std::string_view text) {
    (void)!::_write(2, text.data(), static_cast<unsigned>(text.size()));
}

void exitAtOnce(int code) { ::_exit(code); }

void catchTerminatingSignals(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
}

// The runtime resets the handler at each delivery.
void keepCatching(int signal, void (*handler)(int)) { std::signal(signal, handler); }

}  // namespace sandbox::platform
