// The host simulator's interface, as a vessel module sees it: its types, the
// vessel classes whose members call into the host, and the free functions it
// exports. The host owns every handle it issues.
#pragma once

#include <cstdint>

#include "platform.h"

// A position or direction, in metres where it is a position. Every vector
// and record a module passes lives only for the call: the host copies it.
struct VECTOR3 {
    double x, y, z;
};

// Opaque handles that the host issues and owns.
using OBJHANDLE = struct HostObject*;
using PROPELLANT_HANDLE = struct HostPropellant*;
using THRUSTER_HANDLE = struct HostThruster*;
using PSTREAM_HANDLE = struct HostParticleStream*;
using FILEHANDLE = struct HostFile*;
using SURFHANDLE = struct HostSurface*;
using VISHANDLE = struct HostVisual*;
using DEVHANDLE = struct HostDeviceContext*;
struct HUDPAINTSPEC;

// Lighting of a stream's particles.
enum PARTICLE_LIGHTING : std::uint32_t {
    PARTICLE_EMISSIVE = 0,
    PARTICLE_DIFFUSE = 1,
};

// How the emitting thruster's level becomes particle opacity.
enum PARTICLE_LEVELMAP : std::uint32_t {
    LEVELMAP_FLAT = 0,
    LEVELMAP_LINEAR = 1,
    LEVELMAP_SQRT = 2,
    LEVELMAP_LINEAR_RANGE = 3,
    LEVELMAP_SQRT_RANGE = 4,  // square root over [levelMin, levelMax]
};

// How atmospheric density becomes particle opacity.
enum PARTICLE_ATMOSMAP : std::uint32_t {
    ATMOSMAP_FLAT = 0,
    ATMOSMAP_LINEAR_RANGE = 1,
    ATMOSMAP_LOG_RANGE = 2,  // logarithmic over [atmosMin, atmosMax]
};

// A particle stream, in the host's field order.
struct PARTICLESTREAMSPEC {
    std::uint32_t flags;
    double size;          // particle size at creation, m
    double rate;          // particles generated per second
    double speed;         // emission speed, m/s
    double speedSpread;   // spread of the emission speed
    double lifetime;      // s
    double growthRate;    // m/s
    double atmosSlowdown; // per s
    PARTICLE_LIGHTING lighting;
    PARTICLE_LEVELMAP levelMap;
    double levelMin, levelMax;
    PARTICLE_ATMOSMAP atmosMap;
    double atmosMin, atmosMax;
    SURFHANDLE texture;   // null: the host's default particle texture
};

// The host's view of one vessel. Its members act on the vessel whose object
// handle it was constructed with; a module calls them on its instance's
// VESSEL part from within a callback, on the host's thread. Every handle
// returned is the host's and stays valid while the vessel exists.
class OAPIFUNC VESSEL {
public:
    // Called by VESSEL2's constructor, inside the module's ovcInit.
    VESSEL(OBJHANDLE vessel, int flightModel);
    // Run by the module's ovcExit, after the host has taken the vessel out.
    virtual ~VESSEL();
    VESSEL(const VESSEL&) = delete;
    VESSEL& operator=(const VESSEL&) = delete;

    // The vessel's own object handle, as ovcInit received it.
    OBJHANDLE GetHandle() const;

    // Setup, from clbkSetClassCaps: the host copies every value and vector.
    void SetSize(double size) const;    // mean radius, m
    void SetEmptyMass(double mass) const;  // kg, without propellant
    void SetCameraOffset(const VECTOR3& offset) const;  // m, in the vessel's frame
    // The three points the vessel rests on, m in the vessel's frame.
    void SetTouchdownPoints(const VECTOR3& point1, const VECTOR3& point2,
                            const VECTOR3& point3) const;
    // A tank: capacity kg; an initial mass of -1 fills it. Returns its handle.
    PROPELLANT_HANDLE CreatePropellantResource(double capacity, double initialMass,
                                               double efficiency) const;
    // A thruster fed by the tank, at level 0. Returns its handle.
    THRUSTER_HANDLE CreateThruster(const VECTOR3& position, const VECTOR3& direction,
                                   double maxThrust, PROPELLANT_HANDLE propellant,
                                   double isp, double ispReference,
                                   double pressureReference) const;
    // A particle stream on the thruster; its density follows the thruster's
    // level. The host copies the record.
    PSTREAM_HANDLE AddExhaustStream(THRUSTER_HANDLE thruster, const VECTOR3& position,
                                    const PARTICLESTREAMSPEC* spec) const;
    // Loads Meshes/<meshName>.msh for the vessel; null offset: at its origin.
    unsigned int AddMesh(const char* meshName, const VECTOR3* offset) const;

    // Any time after setup.
    void SetEnableFocus(bool enable) const;  // false: the vessel cannot take input focus
    // The thrust direction, in the vessel's frame; the host decides what a
    // vector that is not of unit length means.
    void SetThrusterDir(THRUSTER_HANDLE thruster, const VECTOR3& direction) const;
    void SetThrusterLevel(THRUSTER_HANDLE thruster, double level) const;  // 0..1

    // State, as of the host's last update.
    bool GroundContact() const;  // resting on or touching a surface
    double GetAirspeed() const;  // m/s relative to the air

private:
    OBJHANDLE object_;  // the host keeps the rest, flight model included, in its own records
};

// The callback interface: the host calls these on every vessel of a module's
// class, on its own thread, one at a time. Each has a default body in the
// host that does nothing of note; a class overrides what it needs.
class OAPIFUNC VESSEL2 : public VESSEL {
public:
    // Called inside the module's ovcInit with what the host passed to it.
    VESSEL2(OBJHANDLE vessel, int flightModel);

    // Once per vessel, right after ovcInit and before any other callback:
    // the class sets itself up. `config` is the class configuration file.
    virtual void clbkSetClassCaps(FILEHANDLE config);
    // When the host saves a scenario; the default writes the host's own state.
    virtual void clbkSaveState(FILEHANDLE scenario);
    // When a scenario is loaded, after setup; the default reads the host's own state.
    virtual void clbkLoadStateEx(FILEHANDLE scenario, void* status);
    // When a vessel is created with a status record instead of a scenario.
    virtual void clbkSetStateEx(const void* status);
    // Once, after setup and any state loading, before the first step.
    virtual void clbkPostCreation();
    // When input focus moves to or from the vessel.
    virtual void clbkFocusChanged(bool gainedFocus, OBJHANDLE newVessel, OBJHANDLE oldVessel);
    // Every step, before the host updates the vessels: simulation time (s),
    // the step's length (s) and the date (MJD) at the step's end. A removal
    // asked for here takes effect when the callback returns.
    virtual void clbkPreStep(double simTime, double stepLength, double mjd);
    // Every step, after the update, with the same three values, on every
    // vessel still there.
    virtual void clbkPostStep(double simTime, double stepLength, double mjd);
    // During playback of a recorded flight, for each recorded event.
    virtual bool clbkPlaybackEvent(double simTime, double eventTime, const char* eventType,
                                   const char* event);
    // When the renderer makes or drops the vessel's visual.
    virtual void clbkVisualCreated(VISHANDLE visual, int refCount);
    virtual void clbkVisualDestroyed(VISHANDLE visual, int refCount);
    // Each frame the vessel has focus and a HUD is shown.
    virtual void clbkDrawHUD(int mode, const HUDPAINTSPEC* spec, DEVHANDLE device);
    // When the user switches a control mode, for the focus vessel.
    virtual void clbkRCSMode(int mode);
    virtual void clbkADCtrlMode(DWORD mode);
    virtual void clbkHUDMode(int mode);
    virtual void clbkMFDMode(int mfd, int mode);
    virtual void clbkNavMode(int mode, bool active);
    // When a docking port engages or lets go.
    virtual void clbkDockEvent(int dock, OBJHANDLE mate);
    // Each frame, for animations.
    virtual void clbkAnimate(double simTime);
    // Keyboard input for the focus vessel: nonzero answers consume it.
    virtual int clbkConsumeDirectKey(char* keyState);
    virtual int clbkConsumeBufferedKey(DWORD key, bool down, char* keyState);
    // Cockpit views for the focus vessel: false keeps the host's default.
    virtual bool clbkLoadGenericCockpit();
    virtual bool clbkLoadPanel(int id);
    virtual bool clbkPanelMouseEvent(int id, int event, int mouseX, int mouseY);
    virtual bool clbkPanelRedrawEvent(int id, int event, SURFHANDLE surface);
    virtual bool clbkLoadVC(int id);
    virtual bool clbkVCMouseEvent(int id, int event, VECTOR3& point);
    virtual bool clbkVCRedrawEvent(int id, int event, SURFHANDLE surface);
};

// Any time: the count of all vessels in the simulation, the caller included.
OAPIFUNC DWORD oapiGetVesselCount();
// Asks for a vessel's removal. The host defers it until the calling callback
// returns (instance and handle stay valid till then) and accepts a repeated
// request; it then calls the module's ovcExit. Focus, if the vessel had it,
// passes to focusSuccessor (null: the host chooses).
OAPIFUNC bool oapiDeleteVessel(OBJHANDLE vessel, OBJHANDLE focusSuccessor);
// From the module's entry routine at attach, once, with its own instance
// handle: registers the module with the host.
OAPIFUNC void InitLib(HINSTANCE module);
// Any time: the host's integer form of a date such as "Oct 29 2011".
OAPIFUNC int Date2Int(const char* date);
