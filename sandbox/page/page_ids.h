// The ids of the replay page's elements, which the viewer finds them by.
// The viewer declares the same ids (viewer/src/page_ids.js); a test holds
// the two lists equal.
#pragma once

namespace sandbox::page_ids {

inline constexpr const char kRecord[] = "hulkfall-record";    // the run's record, gzip in base64
inline constexpr const char kOptions[] = "hulkfall-options";  // the scenario panel's options, JSON
inline constexpr const char kProgram[] = "hulkfall-program";  // the WebAssembly program, gzip in base64
inline constexpr const char kProgramLoader[] = "hulkfall-program-loader";  // its loader, likewise
inline constexpr const char kViewer[] = "hulkfall-viewer";    // the viewer's script

inline constexpr const char* kAll[] = {kRecord, kOptions, kProgram, kProgramLoader, kViewer};

}  // namespace sandbox::page_ids
