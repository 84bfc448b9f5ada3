#include "page/replay_page.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "options.h"
#include "page/page_ids.h"
#include "record/packing.h"
#include "record/run_json.h"
#include "sinks/run_record.h"
#include "standin/addon_files/bounded_file.h"

namespace fs = std::filesystem;

namespace sandbox {
namespace {

// The viewer's script and the packed program are the build's own files:
// this only keeps a damaged tree from being read without end.
constexpr std::size_t kMaxPagePartBytes = 16u << 20;

std::string scriptElement(const char* id, const std::string& attributes, const std::string& text) {
    return std::string("<script") + attributes + " id=\"" + id + "\">" + text + "</script>\n";
}

// The options of the built-in scenario and the seed, for the panel: a JSON
// array of {option, help, integer, low, high, fallback, range}, and
// {option: "--alone", flag: true, help}.
std::string panelOptionsJson() {
    nlohmann::json options = nlohmann::json::array();
    for (const Setting* setting : {&settings::kDebris, &settings::kHeight, &settings::kSpread,
                                   &settings::kStep, &settings::kTimeLimit, &settings::kSpacingMs,
                                   &settings::kSeed}) {
        std::string option = setting->option;
        option = option.substr(option.find("--"));  // "-n,--debris": the long name
        options.push_back({{"option", option},
                           {"help", setting->help},
                           {"integer", setting->integer},
                           {"low", setting->low},
                           {"high", setting->high},
                           {"fallback", setting->fallback},
                           {"range", rangeText(*setting)}});
    }
    options.push_back({{"option", "--alone"}, {"flag", true}, {"help", settings::kAloneHelp}});
    return jsonText(options);
}

bool readViewer(const fs::path& path, std::string* script, std::string* error) {
    if (!fs::exists(path)) {
        *error = "--html is not available: " + path.string() +
                 " is missing (the viewer is built only where Node.js and npm were found)";
        return false;
    }
    if (!standin::readBoundedFile(path.string(), kMaxPagePartBytes, "viewer script", script, error))
        return false;
    // Inlined in a script element, this would end it early.
    if (script->find("</script") != std::string::npos) {
        *error = path.string() + ": holds '</script', so it cannot be inlined in a page";
        return false;
    }
    return true;
}

// The record's lines gzipped, in base64, between the page's head and its tail.
class PageLines : public RecordLines {
public:
    PageLines(Output& out, PageParts parts)
        : out_(out), parts_(std::move(parts)),
          text_([this](std::string_view text) { out_.write(text); }),
          // The big lines are base64 of packed blocks: only their symbols pack.
          gzip_(Wrapping::Gzip, 1, [this](std::string_view bytes) { text_.add(bytes); }, Matching::SymbolsOnly) {
        out_.write(replayPageHead());
    }
    // Lines reach zlib 64 KiB at a time: a call per line costs more than
    // the packing of a short line.
    void text(std::string line) override {
        pending_ += line;
        pending_ += '\n';
        if (pending_.size() >= 64 * 1024) {
            gzip_.add(pending_);
            pending_.clear();
        }
    }
    void end() override {
        gzip_.add(pending_);
        gzip_.finish();
        text_.finish();
        out_.write(replayPageTail(parts_));
    }

private:
    Output& out_;
    PageParts parts_;
    Base64Stream text_;
    DeflateStream gzip_;
    std::string pending_;
};

}  // namespace

bool readPageParts(const AddonPaths& paths, PageParts* parts, std::string* error) {
    if (!readViewer(paths.viewerScript, &parts->viewerScript, error)) return false;
    parts->elements = scriptElement(page_ids::kOptions, " type=\"application/json\"", panelOptionsJson());
    if (!fs::exists(paths.webProgram)) return true;
    std::string elements;
    if (!standin::readBoundedFile(paths.webProgram.string(), kMaxPagePartBytes, "web program",
                                  &elements, error))
        return false;
    parts->elements += elements;
    return true;
}

std::unique_ptr<RunSink> makeReplayPage(Output& out, double frameRate, PageParts parts) {
    return std::make_unique<RunRecord>(frameRate, std::make_unique<PageLines>(out, std::move(parts)));
}

// The page is whole in itself: its scripts and styles inline, its worker
// and the program's loader from blobs it makes, WebAssembly compiled from
// bytes it holds, images only from data it holds. Nothing is fetched or
// sent: no address outside the page is reachable from it.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval' blob:; worker-src blob:; "
    "style-src 'unsafe-inline'; img-src data: blob:; base-uri 'none'; form-action 'none'";

std::string replayPageHead() {
    return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
           "<meta http-equiv=\"Content-Security-Policy\" content=\"" + kContentSecurityPolicy + "\">\n" +
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Hulkfall replay</title>\n</head>\n<body>\n"
           "<script type=\"application/octet-stream\" id=\"" +
           page_ids::kRecord + "\" data-encoding=\"gzip base64\">";
}

std::string replayPageTail(const PageParts& parts) {
    return "</script>\n" + parts.elements + scriptElement(page_ids::kViewer, "", parts.viewerScript) +
           "</body>\n</html>\n";
}

}  // namespace sandbox
