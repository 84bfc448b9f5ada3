// Where the sandbox's outputs go, written as a careful tool writes them.
//
// "-", or any name of the file that standard output already goes to, is
// standard output. A path that is a regular file, or names nothing yet, is
// written to a temporary file beside it (beside the target, through a
// symbolic link) and renamed into place only on commit. Anything else that
// exists (a FIFO, a character device) is opened and written in place, never
// replaced and never removed. Every write, flush and close is checked; a
// pipe whose reader went away is a failed output like any other.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

class Output {
public:
    // Null, with "path: reason" in *error, when the path cannot be written:
    // *bySystem true where the system refused it (no permission, no such
    // folder), as it would refuse the shell; false where the path breaks the
    // sandbox's own rules (a directory; a file with other names, which a
    // replaced file would leave with the old content).
    static std::unique_ptr<Output> open(const std::string& path, std::string* error, bool* bySystem);
    static std::unique_ptr<Output> standardOutput();
    ~Output();  // without a commit, removes the temporary file
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // After a failure, writes do nothing; failed() and error() tell why.
    void write(std::string_view text);
    // Marks the end of a line: where someone may be watching (a terminal, a
    // pipe), what is buffered goes out now.
    void endLine();
    bool failed() const { return errorNumber_ != 0; }
    bool committed() const { return committed_; }
    bool isTerminal() const;
    std::string error() const;  // "path: reason"
    // Flushes and closes: everything is written; false, with error(), on
    // failure. Then publish() renames into place. A run finishes every
    // output before it publishes any, so that one that fails leaves every
    // path as it was.
    bool finish();
    bool publish();
    bool commit();  // finish(), then publish()
    // What became of the path of an output not put in place: left as it
    // was, or, written in place (a FIFO, a device), written in part.
    std::string fateUnpublished() const;

private:
    Output(std::string path, int descriptor, bool ownsDescriptor);
    void flush();

    std::string path_;         // as the user named it, for messages
    std::string temporary_;    // empty when written in place
    std::string destination_;  // what the temporary file becomes
    int descriptor_;
    bool ownsDescriptor_;
    bool interactive_ = false;  // flushed at each line
    bool committed_ = false;
    int errorNumber_ = 0;
    std::string buffer_;
};

// True when the path names the file that standard output already goes to.
bool isStandardOutput(const std::string& path);

// False, with what is wrong in *error, for a set of output paths that
// cannot all be written: a directory, or two of them naming one file.
bool checkOutputPaths(const std::vector<std::string>& paths, std::string* error);

// True when the two paths name one file, or would once made.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace sandbox
