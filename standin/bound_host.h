// The host that a module's calls reach: the host functions and VESSEL
// members find it here, since a module passes them no host. Nothing else
// uses it; programs hold their Host.
#pragma once

namespace standin {

class Host;

extern Host* g_boundHost;

[[noreturn]] void noHostBound();

inline Host& boundHost() {
    if (!g_boundHost) noHostBound();
    return *g_boundHost;
}

}  // namespace standin
