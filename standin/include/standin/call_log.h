// The stand-in host's log of every call across the module boundary, in
// order: which vessel it concerns, which way it went, what operation, with
// what arguments. Tests and the fuzzer match kinds; texts are printed from
// the entries for people and for whole-transcript comparisons.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orbiter_api.h"

namespace standin {

enum class Direction : unsigned char {
    HostToModule,  // a callback or export the host calls; printed with "> "
    ModuleToHost,  // a host function or VESSEL member the module calls, or a module's answer
};

enum class Operation : unsigned char {
    // The host's calls into the module.
    ovcInit,
    clbkSetClassCaps,
    clbkPostCreation,
    clbkPreStep,
    clbkPostStep,
    ovcExit,
    DefaultBody,  // a callback the class does not override reached the host's default body
    // The module's calls into the host.
    VESSEL2,
    GetHandle,
    SetSize,
    SetEmptyMass,
    SetCameraOffset,
    SetTouchdownPoints,
    CreatePropellantResource,
    CreateThruster,
    AddExhaustStream,
    AddMesh,
    SetEnableFocus,
    SetThrusterDir,
    SetThrusterLevel,
    GroundContact,
    GetAirspeed,
    oapiGetVesselCount,
    oapiDeleteVessel,
    InitLib,
    Date2Int,
};
const char* operationName(Operation operation);

// A vessel, tank, thruster or callback as the log names it ("debris1",
// "P1", "T2", "null", "?" for a handle the host does not know).
struct Name {
    std::string text;
};
struct Quoted {
    std::string text;
};
// A module's instance handle: differs from load to load, so left out of texts.
struct Instance {
    HINSTANCE value;
};
using Stream = std::optional<PARTICLESTREAMSPEC>;  // empty: a null spec
using Argument = std::variant<double, int, bool, VECTOR3, Name, Quoted, Stream, Instance>;

struct Call {
    OBJHANDLE vessel = nullptr;  // the vessel the call concerns; null for module-wide calls
    Direction direction = Direction::ModuleToHost;
    Operation operation = Operation::VESSEL2;
    std::vector<Argument> arguments;
    bool knownVessel = true;  // false: a member called on a vessel the host does not know

    // e.g. "SetSize(3.5)", "> clbkPreStep(1)", "< ovcInit: null".
    std::string text() const;
    bool fromHost() const { return direction == Direction::HostToModule; }
};

class CallLog {
public:
    // Off, nothing is logged and callers build no entry: check before adding.
    bool on() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    void add(Call call) {
        if (enabled_) calls_.push_back(std::move(call));
    }
    void clear() { calls_.clear(); }

    const std::vector<Call>& calls() const { return calls_; }
    // The texts of the calls that concern one vessel, in order.
    std::vector<std::string> textsFor(OBJHANDLE vessel) const;
    // The calls of one operation, in order.
    std::vector<const Call*> callsOf(Operation operation) const;
    std::vector<std::string> textsOf(Operation operation) const;

private:
    bool enabled_ = true;
    std::vector<Call> calls_;
};

// Shortest text that reads back as the same double.
std::string formatNumber(double value);
std::string formatVector(const VECTOR3& v);
std::string formatStream(const PARTICLESTREAMSPEC& spec);

}  // namespace standin
