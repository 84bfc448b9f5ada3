// The host's side of a bridge (standin/bridge.h): the table of functions
// that the host hands to the bridge it connects.
#pragma once

#include "standin/bridge.h"

namespace standin {

const StandinHostFunctions& hostFunctions();

}  // namespace standin
