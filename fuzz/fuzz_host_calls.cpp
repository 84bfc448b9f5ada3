// Fuzzes the module as a host drives it. Each input decodes into a sequence
// of host operations on a freshly loaded module: create or destroy a debris,
// step everything with a step length that may be zero, tiny, huge, negative,
// infinite or NaN, add or take away a vessel of the user's, script what a
// debris reports, query date and version, turn physics on or off, unload and
// reload. After every operation the invariants are checked, and after every
// step the harness's own model of the two removal rules says which debris
// had to ask for removal in it; a broken invariant aborts, which libFuzzer
// reports with the input that did it. Leaks at the
// end of an input are libFuzzer's and LeakSanitizer's to find.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "standin/host.h"
#include "libc_probes.h"
#include "standin/physics_settings.h"

namespace {

const double kStepLengths[] = {0,    1e-300, 1e-9,   0.01,     0.1,       1,        600,
                               6001, 1e308,  -0.1,   -1e308,   INFINITY,  -INFINITY, NAN};
const double kAirspeeds[] = {0, 0.5, 0.99, 1.0, 1.01, 100, -1, NAN, INFINITY};
constexpr int kMaxOperations = 256;

// What the module may ask of the host, and nothing else.
using standin::Operation;
const std::set<Operation> kAllowedCalls = {
    Operation::VESSEL2, Operation::SetSize, Operation::SetEmptyMass,
    Operation::SetCameraOffset, Operation::SetTouchdownPoints,
    Operation::CreatePropellantResource, Operation::CreateThruster,
    Operation::AddExhaustStream, Operation::AddMesh, Operation::SetEnableFocus,
    Operation::SetThrusterDir, Operation::SetThrusterLevel, Operation::GroundContact,
    Operation::GetAirspeed, Operation::GetHandle, Operation::oapiGetVesselCount,
    Operation::oapiDeleteVessel, Operation::InitLib, Operation::Date2Int};

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return position_ >= size_; }
    std::uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }
    template <typename T, std::size_t N>
    T pick(const T (&choices)[N]) { return choices[next() % N]; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Watches removals: never asked for by the last vessel, always honoured,
// each followed by exactly one ovcExit.
class RemovalWatch : public standin::HostObserver {
public:
    explicit RemovalWatch(standin::Host& host) : host_(host) {}
    void removalRequested(OBJHANDLE vessel, const standin::CallbackAnswers&) override {
        if (host_.vesselCount() <= 1) broken(host_.describe(vessel) + " asked to go as the last vessel");
        requested_.insert(vessel);
        if (asked_.empty() || asked_.back() != vessel) asked_.push_back(vessel);
    }
    void vesselRemoved(OBJHANDLE vessel, const standin::Vec3&) override {
        if (++exits_[vessel] > 1) broken(host_.describe(vessel) + " removed twice");
    }
    void check() {
        for (OBJHANDLE handle : requested_) {
            if (host_.find(handle)) broken("a removal request was not honoured");
            if (exits_[handle] != 1) broken("a removed debris did not get exactly one ovcExit");
        }
        requested_.clear();
    }
    void forget() { exits_.clear(); }  // handles of an unloaded module's vessels may be issued again

    // The debris that asked since the last call, in order.
    std::vector<OBJHANDLE> takeAsked() {
        std::vector<OBJHANDLE> taken;
        taken.swap(asked_);
        return taken;
    }

private:
    standin::Host& host_;
    std::set<OBJHANDLE> requested_;
    std::vector<OBJHANDLE> asked_;
    std::map<OBJHANDLE, int> exits_;
};

// The debris's two removal rules, as this harness knows them: in its
// clbkPreStep a debris asks to go when it is on the ground, slower than
// 1 m/s and not alone, or when the step total (the sum of the step
// lengths the module's clbkPostStep has been handed since load) is past
// 6000 s and it is not alone. The model reads what the host will answer
// before the step, and counts the lengths the way the module adds them.
class RuleModel {
public:
    void reloaded() { clock_ = 0; }

    // The debris that must ask in the coming step, in the order they must.
    std::vector<OBJHANDLE> due(standin::Host& host, const std::vector<OBJHANDLE>& debris) const {
        std::vector<OBJHANDLE> due;
        unsigned int count = host.vesselCount();
        for (OBJHANDLE handle : debris) {
            standin::VesselState state;
            host.state(handle, &state);
            const bool rests = state.groundContact && count > 1 && state.airspeed < 1.0;
            const bool timeIsUp = clock_ > 6000 && count > 1;
            if (rests || timeIsUp) {
                due.push_back(handle);
                --count;  // gone before the next debris's callback
            }
        }
        return due;
    }

    // After the step: each debris still there was handed the length.
    void stepped(const standin::Host& host, const std::vector<OBJHANDLE>& debris, double length) {
        for (OBJHANDLE handle : debris)
            if (host.find(handle)) clock_ += length;
    }

private:
    double clock_ = 0;
};

void appendTranscript(const standin::CallLog& log);

void checkModuleCalls(standin::Host& host) {
    appendTranscript(host.log());
    for (const standin::Call& call : host.log().calls()) {
        if (call.fromHost()) continue;
        if (!kAllowedCalls.count(call.operation) || !call.knownVessel)
            broken("the module called " + call.text());
    }
    host.log().clear();
}

struct LoadedState {
    standin::LoadedModule* module = nullptr;
    const char* date = nullptr;
    int version = 0;
};

LoadedState load(standin::Host& host) {
    std::string error;
    LoadedState state;
    state.module = host.loadModule(HULKFALL_MODULE, &error);
    if (!state.module) broken(error);
    state.date = state.module->ModuleDate();
    state.version = state.module->GetModuleVersion();
    return state;
}

void checkIdentity(const LoadedState& state) {
    const char* date = state.module->ModuleDate();
    if (date != state.date || std::strcmp(date, "Jan  4 2013") != 0) broken("ModuleDate changed");
    if (state.module->GetModuleVersion() != state.version) broken("GetModuleVersion changed");
}

template <typename Handles>
void dropStale(const standin::Host& host, Handles& handles) {
    std::vector<OBJHANDLE> live;
    for (OBJHANDLE handle : handles)
        if (host.find(handle)) live.push_back(handle);
    handles.swap(live);
}

// With HULKFALL_FUZZ_TRANSCRIPT set, every call's text is appended to that
// file: two runs of one input can be compared.
void appendTranscript(const standin::CallLog& log) {
    static const char* path = std::getenv("HULKFALL_FUZZ_TRANSCRIPT");
    if (!path) return;
    static std::FILE* file = std::fopen(path, "a");
    if (!file) broken(std::string("cannot open ") + path);
    for (const standin::Call& call : log.calls()) std::fprintf(file, "%s\n", call.text().c_str());
    std::fflush(file);
}

}  // namespace

// The load clock is held still while an input runs (the program exports
// the probes' clock_gettime, which the module binds to; outside an input
// libFuzzer's own time keeping sees the real clock). It starts at the same
// reading for every input and moves one millisecond before each creation,
// so kicks differ from debris to debris but never from run to run.
constexpr long long kHeldClockAtLoad = 1'000'000'000'000;

// The kick the module must give a debris created this many milliseconds
// after its load: it seeds the C library's generator with them.
VECTOR3 kickAfter(long long milliseconds) {
    std::srand(static_cast<unsigned>(milliseconds));
    const int x = std::rand() % 10 - 4;
    const int y = std::rand() % 10 - 4;
    const int z = std::rand() % 10 - 4;
    return {double(x), double(y), double(z)};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    long long clock = kHeldClockAtLoad, loadedAt = kHeldClockAtLoad;
    libc_probes::holdSteadyClockNanoseconds(clock);
    standin::Host host;
    RemovalWatch watch(host);
    host.setObserver(&watch);
    const standin::PhysicsSettings physics;
    LoadedState loaded = load(host);
    checkModuleCalls(host);  // and clears the log: each operation's calls are its own
    RuleModel rules;
    std::vector<OBJHANDLE> debris, others;
    Input in(data, size);
    for (int operation = 0; operation < kMaxOperations && !in.done(); ++operation) {
        switch (in.next() % 10) {
        case 0:
        case 1:
            clock += 1'000'000;
            libc_probes::holdSteadyClockNanoseconds(clock);
            if (OBJHANDLE handle = host.createVessel(*loaded.module, "debris")) {
                debris.push_back(handle);
                // The held clock is what the module read: its kick follows.
                const VECTOR3 kick = host.thrusters(*host.find(handle)).at(0).direction;
                const VECTOR3 expected = kickAfter((clock - loadedAt) / 1'000'000);
                if (kick.x != expected.x || kick.y != expected.y || kick.z != expected.z)
                    broken("a kick that the held clock does not explain");
            }
            break;
        case 2:
            if (!debris.empty()) host.destroyVessel(debris[in.next() % debris.size()]);
            break;
        case 3:
        case 4: {
            const double length = in.pick(kStepLengths);
            const std::vector<OBJHANDLE> due = rules.due(host, debris);
            watch.takeAsked();
            host.step(length);
            if (watch.takeAsked() != due)
                broken("the debris that asked to go are not those whose rule held");
            rules.stepped(host, debris, length);
            break;
        }
        case 5:
            others.push_back(host.addPlainVessel("user"));
            break;
        case 6:
            if (!others.empty()) host.destroyVessel(others[in.next() % others.size()]);
            break;
        case 7:
            if (!debris.empty()) {
                const OBJHANDLE vessel = debris[in.next() % debris.size()];
                const bool onGround = in.next() & 1;
                host.script().report(vessel, onGround, in.pick(kAirspeeds));
            }
            break;
        case 8:
            host.setPhysics(in.next() & 1 ? &physics : nullptr);
            break;
        case 9: {
            host.unloadModule(loaded.module);
            if (standin::isModuleResident(HULKFALL_MODULE)) broken("the module stayed mapped");
            watch.forget();
            rules.reloaded();
            loadedAt = clock;
            loaded = load(host);
            if (host.log().callsOf(Operation::InitLib).size() != 1)
                broken("InitLib not called once");
            break;
        }
        }
        watch.check();
        checkModuleCalls(host);
        checkIdentity(loaded);
        dropStale(host, debris);
        dropStale(host, others);
        for (OBJHANDLE handle : debris) {
            for (const standin::ThrusterView& t : host.thrusters(*host.find(handle)))
                if (!std::isfinite(t.direction.x) || t.direction.x < -4 || t.direction.x > 5)
                    broken("a thruster direction left the module's range");
        }
    }
    host.setObserver(nullptr);
    libc_probes::releaseSteadyClock();
    return 0;
}
