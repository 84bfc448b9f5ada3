// What the host tells a program of a run as it happens, and the warnings it
// gives: values only, so that whoever listens never reaches back into the
// host.
#pragma once

#include <string>

#include "orbiter_api.h"
#include "standin/vessel_views.h"

namespace standin {

// What the host answered a module's queries within the callback that is
// running, up to the moment of a removal request: the module's reasons, as
// far as the host can see them.
struct CallbackAnswers {
    enum class Query : unsigned char { None, GroundContact, Airspeed, VesselCount };
    Query last = Query::None;  // the latest query answered
    bool groundContact = false;
    double airspeed = 0;
    unsigned int vesselCount = 0;
};

// Something the host went on without: the vessel it concerns, what kind of
// thing, what it was about (a mesh's name, or empty) and the text for people.
struct HostWarning {
    enum class Kind : unsigned char { MeshNameNotPlain, MeshNotRead, NoRoomForTank, NoRoomForThruster };
    Kind kind;
    std::string vessel;
    std::string subject;
    std::string text;
};

// Told of what happens to vessels, for programs that report on a run. The
// host calls these while a module's callback may be under way: keep what is
// needed and act on it once the host has returned.
class HostObserver {
public:
    virtual ~HostObserver() = default;
    // With the answers given since the callback began or since its previous
    // removal request, whichever is later.
    virtual void removalRequested(OBJHANDLE /*vessel*/, const CallbackAnswers&) {}
    virtual void thrusterDirectionSet(OBJHANDLE /*vessel*/, int /*thrusterId*/, const VECTOR3&) {}
    // Right before the host calls the module's ovcExit for it, with where it
    // was then.
    virtual void vesselRemoved(OBJHANDLE /*vessel*/, const Vec3& /*position*/) {}
    virtual void warning(const HostWarning&) {}
    // The state update brought the vessel into contact with the ground
    // (between the step's clbkPreStep and clbkPostStep calls): where it is,
    // and its speed at the end of the step before and now.
    virtual void touchedDown(OBJHANDLE /*vessel*/, const Vec3& /*position*/, double /*speedBefore*/,
                             double /*speedAfter*/) {}
};

}  // namespace standin
