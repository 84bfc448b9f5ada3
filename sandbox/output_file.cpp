/*
 * Writes a run's outputs either in place, for standard output, FIFOs and devices, or through a
 * temporary file beside the destination that is renamed over it only on commit. A failed or
 * interrupted run therefore leaves a replaceable path as it was. Output::open picks the mode from
 * the path's status. Writes collect in a buffer that is flushed at 64 KiB, after each line on an
 * interactive descriptor, and at finish. Temporaries are registered with the signal handling, and
 * forgotten once they are renamed or removed in the destructor.
 */
#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/platform.h"
#include "signal_handling.h"

namespace fs = std::filesystem;

namespace sandbox {
namespace {

// A new file beside the destination, created exclusively; -1 on failure.
int createTemporaryBeside(const fs::path& destination, std::string* temporary) {
    // For "out.csv" with no parent, the folder is "." and the stem is "./.out.csv"; staying in the
    // destination's folder keeps the later rename on one filesystem.
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    const std::string stem = (folder / ("." + destination.filename().string())).string();
    return platform::createTemporary(stem, destination, temporary);
}

std::string describe(const std::string& path, int errorNumber) {
    std::string text = path + ": " + std::strerror(errorNumber);
    // EPIPE gets a hint because it means the reading end closed.
    if (errorNumber == EPIPE) text += " (its reader went away)";
    return text;
}

// Where a path leads through however many symbolic links, whether or not
// the last one's target exists yet.
fs::path followLinks(fs::path path) {
    std::error_code error;
    // Capped at 40 hops, so a loop of links ends. A relative target is resolved against the link's
    // folder: a/link pointing to ../b becomes a/../b.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

}  // namespace

// When both paths exist, equivalent compares file identity, which catches hard links; otherwise
// the normalized absolute paths are compared after following links, so a file not yet made still
// matches when named two ways.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    return fs::weakly_canonical(fs::absolute(followLinks(a)), error) ==
           fs::weakly_canonical(fs::absolute(followLinks(b)), error);
}

bool isStandardOutput(const std::string& path) {
    return path == "-" || platform::namesStandardOutput(path);
}

bool checkOutputPaths(const std::vector<std::string>& paths, std::string* error) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::error_code ignored;
        if (!isStandardOutput(paths[i]) && fs::is_directory(paths[i], ignored)) {
            *error = paths[i] + ": is a directory";
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            // Two names for standard output, such as "-" and a platform name for it, collide even
            // though neither is a file.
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
    : path_(std::move(path)),
      descriptor_(descriptor),
      ownsDescriptor_(ownsDescriptor),
      interactive_(platform::isInteractive(descriptor)) {}

std::unique_ptr<Output> Output::standardOutput() {
    // Descriptor 1 is not owned, so it is never closed.
    return std::unique_ptr<Output>(new Output("standard output", 1, false));
}

std::unique_ptr<Output> Output::open(const std::string& path, std::string* error, bool* bySystem) {
    *bySystem = false;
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
        const int fd = platform::openInPlace(path, !fs::exists(status),
                                             [] { return interruptingSignal() != 0; });
        if (fd < 0) {
            *error = errno == EINTR ? path + ": interrupted while waiting for a reader" : describe(path, errno);
            *bySystem = true;
            return nullptr;
        }
        return std::unique_ptr<Output>(new Output(path, fd, true));
    }
    // Through a symbolic link, the link stays and its target is replaced.
    const fs::path destination = followLinks(path);
    // Only an existing regular file is checked for permission and extra names; a missing path goes
    // straight to creating the temporary.
    if (fs::is_regular_file(status)) {
        if (!platform::mayWrite(destination)) {
            *error = describe(path, EACCES);
            *bySystem = true;
            return nullptr;
        }
        // Replaced, this name would get the new content and the others keep
        // the old: refused, so that no name of the file is left behind.
        if (fs::hard_link_count(destination, ignored) > 1) {
            *error = path + ": has other names (hard links), which would keep the old content; "
                            "write to another path";
            return nullptr;
        }
    }
    std::string temporary;
    const int fd = createTemporaryBeside(destination, &temporary);
    if (fd < 0) {
        *error = describe(path, errno);
        *bySystem = true;
        return nullptr;
    }
    // Registered at once, so that signal or fault cleanup can remove the temporary if the run ends
    // early.
    registerTemporary(temporary);
    std::unique_ptr<Output> output(new Output(path, fd, true));
    output->temporary_ = temporary;
    output->destination_ = destination.string();
    // A temporary file is never interactive, so endLine does not flush it line by line.
    output->interactive_ = false;
    return output;
}

std::string Output::fateUnpublished() const {
    // Without a temporary, the bytes went straight to the path, so some of them may be there.
    if (temporary_.empty()) return path_ + " was written in part";
    return path_ + " was not written; the path is as it was";
}

Output::~Output() {
    if (ownsDescriptor_ && descriptor_ >= 0) platform::closeDescriptor(descriptor_);
    // An uncommitted temporary is removed and unregistered; a committed one has already been
    // renamed onto its destination.
    if (!temporary_.empty() && !committed_) {
        platform::removeFile(temporary_.c_str());
        forgetTemporary(temporary_);
    }
}

void Output::write(std::string_view text) {
    // After the first write error, further text is dropped, and error() reports that first error.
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
    // Partial writes continue from where they stopped, and EINTR is retried. The buffer is cleared
    // even after a failure, so its text is discarded.
    while (done < buffer_.size() && !failed()) {
        const long written = platform::writeSome(descriptor_, buffer_.data() + done, buffer_.size() - done);
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (written < 0 && errno != EINTR)
            errorNumber_ = errno;
    }
    buffer_.clear();
}

bool Output::isTerminal() const { return platform::isTerminal(descriptor_); }

std::string Output::error() const { return describe(path_, errorNumber_); }

bool Output::finish() {
    flush();
    if (ownsDescriptor_ && descriptor_ >= 0) {
        // A close failure is recorded only when there was no earlier error, so the first error is
        // kept; setting the descriptor to -1 stops the destructor from closing it again.
        if (platform::closeDescriptor(descriptor_) != 0 && !failed()) errorNumber_ = errno;
        descriptor_ = -1;
    }
    return !failed();
}

// publish runs only when finish succeeded.
bool Output::commit() { return finish() && publish(); }

bool Output::publish() {
    // An in-place output has nothing to rename, so its success is simply having no error.
    if (failed() || temporary_.empty()) return !failed();
    std::error_code error;
    // Renames onto destination_, the followed link's target, so a symbolic link at the path stays
    // and points to the new content.
    fs::rename(temporary_, destination_, error);
    if (error) {
        errorNumber_ = error.value();
        return false;
    }
    // committed_ stops the destructor from removing the file that has now been renamed.
    committed_ = true;
    forgetTemporary(temporary_);
    return true;
}

}  // namespace sandbox
