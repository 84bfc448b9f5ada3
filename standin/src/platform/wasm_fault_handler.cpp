// A fault in WebAssembly is a trap that ends the program with an error its
// embedder (Node.js, the page's worker) names: the guard steps aside.
#include <cstdio>

#include "platform/fault_handler.h"

namespace standin::platform {

bool installFaultHandler() { return false; }

void writeFaultText(const char* text) { std::fputs(text, stderr); }

}  // namespace standin::platform
