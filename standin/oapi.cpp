// The host's free functions, as a module calls them.
#include <cstdio>
#include <cstring>

#include "host.h"

using standin::host;

namespace {

// "Oct 29 2011" as 20111029; 0 for text that is not such a date.
int dateAsNumber(const char* date) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0, year = 0;
    // At most three characters go into month, which leaves room for its terminator, and any
    // missing field gives 0. "Oct 29 2011" matches month index 9 and gives 2011*10000 + 10*100 +
    // 29 = 20111029; the day is checked only against 1..31, not against its month.
    if (!date || std::sscanf(date, "%3s %d %d", month, &day, &year) != 3) return 0;
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(month, months[m]) == 0 && day >= 1 && day <= 31 && year > 0)
            return year * 10000 + (m + 1) * 100 + day;
    return 0;
}

// The vessel whose callback the host is running, or null when there is none, so a call made
// outside a callback is logged against no vessel.
OBJHANDLE callerHandle() {
    standin::Vessel* current = host().current();
    return current ? current->handle : nullptr;
}

}  // namespace

unsigned int oapiGetVesselCount() {
    host().log().recordLazily(callerHandle(), [] { return std::string("oapiGetVesselCount()"); });
    const unsigned int count = host().vesselCount();
    // Kept as the latest VesselCount answer, which a later removal request hands to the observer.
    host().noteAnswer(standin::CallbackAnswers::Query::VesselCount, count);
    return count;
}

bool oapiDeleteVessel(OBJHANDLE vessel, OBJHANDLE focusSuccessor) {
    host().log().recordLazily(callerHandle(), [&] {
        return "oapiDeleteVessel(" + host().describe(vessel) + ", " +
               host().describe(focusSuccessor) + ")";
    });
    return host().requestRemoval(vessel);
}

void InitLib(HINSTANCE module) {
    host().log().record(nullptr, "InitLib()");
    host().initLibCalls.push_back(module);
}

int Date2Int(const char* date) {
    host().log().record(nullptr, std::string("Date2Int(\"") + (date ? date : "") + "\")");
    return host().date2IntAnswer ? *host().date2IntAnswer : dateAsNumber(date);
}
