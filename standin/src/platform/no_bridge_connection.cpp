// Where every module is built in the host library's own C++ ABI.
#include "platform/bridge_connection.h"

namespace standin::platform {

void connectBridge(const StandinHostFunctions&) {}

}  // namespace standin::platform
