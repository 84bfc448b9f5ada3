// The replay page, one HTML file, and all it is made of. In order:
//   the head;
//   the record (page_ids::kRecord): the run record's lines (record/),
//     gzipped, in base64, which nothing in can end a script element;
//   the scenario panel's options (kOptions), JSON from the options table;
//   the WebAssembly program and its loader (kProgram, kProgramLoader), as
//     the build packed them (viewer/tools/web-program.mjs), where it made
//     them;
//   the viewer's script (kViewer), as the build bundled it;
// then the tail. The viewer's "Save" copies these same elements.
#pragma once

#include <memory>
#include <string>

#include "addon_tree.h"
#include "output_file.h"
#include "run_events.h"

namespace sandbox {

// What the page holds besides the record, read from the add-on tree's share.
struct PageParts {
    std::string viewerScript;
    std::string elements;  // whole elements, before the viewer's script
};

// False, with a message, when the build left the viewer out or a part
// cannot be read; a build without emscripten has no program, and its pages
// no scenario panel (the panel says so).
bool readPageParts(const AddonPaths& paths, PageParts* parts, std::string* error);

// --html: the run record gzipped into the page, as the run goes.
std::unique_ptr<RunSink> makeReplayPage(Output& out, double frameRate, PageParts parts);

// The page's text around the record.
std::string replayPageHead();
std::string replayPageTail(const PageParts& parts);

}  // namespace sandbox
