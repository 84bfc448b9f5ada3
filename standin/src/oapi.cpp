// The host's free functions, as a module calls them, and the host they
// reach.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bound_simulation.h"
#include "simulation.h"
#include "standin/host_script.h"

namespace standin {

// Null until a simulation is bound.
Simulation* g_boundSimulation = nullptr;

// Ends the process rather than return into a module with no host to answer it.
void noHostBound() {
    std::fprintf(stderr, "stand-in host: a module called the host while no host exists\n");
    std::abort();
}

}  // namespace standin

using standin::boundSimulation;
using standin::Direction;
using standin::Simulation;
using standin::Name;
using standin::Operation;

namespace {

// "Oct 29 2011" as 20111029; 0 for text that is not such a date.
int dateAsNumber(const char* date) {
    // Month names must match exactly, so "oct 29 2011" gives 0. The %3s reads at most three
    // characters, leaving month's fourth byte as the terminator.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0, year = 0;
    if (!date || std::sscanf(date, "%3s %d %d", month, &day, &year) != 3) return 0;
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(month, months[m]) == 0 && day >= 1 && day <= 31 && year > 0)
            return year * 10000 + (m + 1) * 100 + day;
    return 0;
}

}  // namespace

// Read at every step by each debris: the count alone, from the step state.
DWORD oapiGetVesselCount() {
    Simulation& simulation = boundSimulation();
    // Logging depends on the log being on, but the count is noted as the answer to the query in
    // every case.
    if (simulation.log().on())
        simulation.log().add({simulation.current(), Direction::ModuleToHost, Operation::oapiGetVesselCount, {}});
    const unsigned int count = simulation.vesselCount();
    simulation.noteAnswer(standin::CallbackAnswers::Query::VesselCount, count);
    return count;
}

bool oapiDeleteVessel(OBJHANDLE vessel, OBJHANDLE focusSuccessor) {
    Simulation& simulation = boundSimulation();
    if (simulation.log().on())
        simulation.log().add({simulation.current(), Direction::ModuleToHost, Operation::oapiDeleteVessel,
                        {Name{simulation.describe(vessel)}, Name{simulation.describe(focusSuccessor)}}});
    return simulation.requestRemoval(vessel);
}

void InitLib(HINSTANCE module) {
    // Logged unconditionally and with no current vessel, unlike the calls above that check on().
    boundSimulation().log().add({nullptr, Direction::ModuleToHost, Operation::InitLib,
                           {standin::Instance{module}}});
}

int Date2Int(const char* date) {
    Simulation& simulation = boundSimulation();
    simulation.log().add({nullptr, Direction::ModuleToHost, Operation::Date2Int,
                    {standin::Quoted{date ? date : ""}}});
    // When the script sets an answer, it is returned instead of the date parsed from the text.
    const std::optional<int>& scripted = simulation.script().date2IntAnswer;
    return scripted ? *scripted : dateAsNumber(date);
}
