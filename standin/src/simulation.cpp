// The host's life cycle of vessels: creation, the step, removal.
#include "simulation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bound_simulation.h"
#include "instance_calls.h"
#include "standin/host_script.h"
#include "standin/crash_guard.h"
#include "physics.h"

namespace standin {

// Only one Simulation may exist at a time; a second one aborts. The crash guard gets this object
// and describeCall, so it can name the module call under way when a fault hits.
Simulation::Simulation() : script_(std::make_unique<HostScript>(*this)) {
    if (g_boundSimulation) {
        std::fprintf(stderr, "stand-in host: a second host while the first exists\n");
        std::abort();
    }
    g_boundSimulation = this;
    installCrashGuard(this, &Simulation::describeCall);
}

// Modules go last loaded first. unloadModule removes each module's vessels, with their ovcExit,
// before the module itself is destroyed.
Simulation::~Simulation() {
    while (!modules_.empty()) unloadModule(modules_.back().get());
    for (OBJHANDLE handle : vessels()) destroyVessel(handle);  // the plain ones are left
    releaseCrashGuard(this);
    g_boundSimulation = nullptr;
}

LoadedModule* Simulation::loadModule(const std::string& path, std::string* error) {
    // Set so that a fault inside the load is reported by describeCall with this file and the call
    // "its load".
    loadingModule_ = path.c_str();
    currentCall_ = "its load";
    std::unique_ptr<LoadedModule> module = LoadedModule::load(path, error);
    currentCall_ = nullptr;
    if (!module) return nullptr;
    modules_.push_back(std::move(module));
    return modules_.back().get();
}

void Simulation::unloadModule(LoadedModule* module) {
    // Keeps the purges inside destroyVessel from compacting state_.order while this loop walks it
    // by index.
    ++walking_;
    for (std::size_t i = 0; i < state_.order.size(); ++i) {
        const HostVessel& vessel = vesselAt(state_.order[i]);
        if (vessel.module == module && slots_.live(vessel.slot)) destroyVessel(vessel.handle);
    }
    --walking_;
    purge();
    // If destroying the LoadedModule in the erase below faults, the module's own path and "its
    // unload" name the call.
    loadingModule_ = module->path().c_str();
    currentCall_ = "its unload";
    modules_.erase(std::remove_if(modules_.begin(), modules_.end(),
                                  [module](const auto& owned) { return owned.get() == module; }),
                   modules_.end());
    currentCall_ = nullptr;
}

std::uint32_t Simulation::newVessel(const std::string& name) {
    // A slot equal to the columns' size is new, so every per-slot column grows by one. A reused
    // slot's rows were already reset by freeVessel.
    const std::uint32_t slot = slots_.acquire();
    if (slot == state_.bodies.size()) {
        state_.bodies.emplace_back();
        state_.reports.emplace_back();
        state_.instances.push_back(nullptr);
        state_.bridged.push_back(nullptr);
        // Entries sit in chunks of kSlotsPerChunk that never move, so HostVessel references
        // survive growth. Slot 1024 opens chunk 1 and is found at chunks_[1][0].
        if (slot % kSlotsPerChunk == 0)
            chunks_.push_back(std::make_unique<HostVessel[]>(kSlotsPerChunk));
    }
    HostVessel& vessel = vesselAt(slot);
    vessel.slot = slot;
    vessel.name = name;
    vessel.handle = makeHandle<OBJHANDLE>(slot, slots_.generation(slot));
    state_.order.push_back(slot);
    ++liveCount_;
    return slot;
}

OBJHANDLE Simulation::createVessel(LoadedModule& module, const std::string& name, int flightModel,
                             FILEHANDLE config, std::string* error) {
    const std::uint32_t slot = newVessel(name);
    HostVessel& vessel = vesselAt(slot);
    vessel.module = &module;
    vessel.flightModel = flightModel;
    const OBJHANDLE handle = vessel.handle;

    if (log_.on())
        log_.add({handle, Direction::HostToModule, Operation::ovcInit, {Name{name}, flightModel}});
    VESSEL* instance = nullptr;
    // current_ is this slot during ovcInit. So a VESSEL2 constructor run inside it reaches
    // constructVessel2 for this slot and records any bridged callbacks before they are read below.
    dispatch(slot, "ovcInit", [&] { instance = module.ovcInit(handle, flightModel); });
    if (!instance) {
        if (error) *error = "module '" + module.path() + "': ovcInit returned null for " + name;
        log_.add({handle, Direction::ModuleToHost, Operation::ovcInit, {}});
        slots_.retire(slot);
        --liveCount_;
        purge();
        return nullptr;
    }
    // Every class the host drives is built on VESSEL2.
    VESSEL2* vessel2 = static_cast<VESSEL2*>(instance);
    state_.instances[slot] = vessel2;
    const StandinBridgedCallbacks* bridged = state_.bridged[slot];

    if (log_.on()) log_.add({handle, Direction::HostToModule, Operation::clbkSetClassCaps, {}});
    dispatch(slot, "clbkSetClassCaps", [&] { callSetClassCaps(vessel2, bridged, config); });
    // A vessel whose removal took effect during clbkSetClassCaps is no longer live, so
    // clbkPostCreation is skipped for it.
    if (slots_.live(slot)) {
        if (log_.on()) log_.add({handle, Direction::HostToModule, Operation::clbkPostCreation, {}});
        dispatch(slot, "clbkPostCreation", [&] { callPostCreation(vessel2, bridged); });
    }
    const OBJHANDLE created = slots_.live(slot) ? handle : nullptr;
    purge();
    return created;
}

// It has no module and no instance, so callEach skips it and no callback reaches it.
OBJHANDLE Simulation::addPlainVessel(const std::string& name) { return vesselAt(newVessel(name)).handle; }

void Simulation::destroyVessel(OBJHANDLE handle) {
    const std::uint32_t slot = liveSlot(handle);
    if (slot == kNoIndex) return;
    pendingRemovals_.push_back(slot);
    finishRemovals();
    // Freed in batches: destroying n vessels one by one costs O(n), not O(n^2).
    const std::size_t removed = state_.order.size() - liveCount_;
    // Example: with 1000 live and 250 retired slots in the order, the purge runs. With 100 retired
    // it waits, since 100 is below 250.
    if (removed >= 64 && removed >= liveCount_ / 4) purge();
}

void Simulation::step(double stepLength) {
    simTime_ += stepLength;
    // simTime_ counts seconds and mjd_ counts days: a 60-second step adds 60 / 86400, about
    // 0.000694, to mjd_.
    mjd_ += stepLength / 86400;
    callEach(Operation::clbkPreStep, [&](VESSEL2* instance, const StandinBridgedCallbacks* bridged) {
        callPreStep(instance, bridged, simTime_, stepLength, mjd_);
    });
    if (physics_) {
        advanceAll(state_, stepLength, *physics_);
        if (observer_)
            for (const Touchdown& touchdown : state_.touchdowns)
                observer_->touchedDown(vesselAt(touchdown.slot).handle, state_.bodies[touchdown.slot].position,
                                       touchdown.speedBefore, state_.reports[touchdown.slot].airspeed);
    }
    callEach(Operation::clbkPostStep, [&](VESSEL2* instance, const StandinBridgedCallbacks* bridged) {
        // Added once per vessel called, so a step of 0.1 over three module vessels adds 0.3.
        postStepLengthSum_ += stepLength;
        callPostStep(instance, bridged, simTime_, stepLength, mjd_);
    });
    purge();
}

// Calls one callback on every live vessel that a module runs, in creation
// order. Vessels removed on the way stay in the order until the purge.
template <typename Callback>
void Simulation::callEach(Operation operation, Callback&& callback) {
    ++walking_;
    const char* const call = operationName(operation);
    // The size is read on each turn, so a vessel created during the pass is appended and reached
    // in the same pass.
    for (std::size_t i = 0; i < state_.order.size(); ++i) {
        const std::uint32_t slot = state_.order[i];
        VESSEL2* instance = state_.instances[slot];
        if (!instance) continue;
        if (log_.on())
            log_.add({vesselAt(slot).handle, Direction::HostToModule, operation, {simTime_}});
        // Until a bridge builds an instance, the bridges' column is not read and every callback
        // gets null.
        const StandinBridgedCallbacks* bridged = anyBridged_ ? state_.bridged[slot] : nullptr;
        dispatch(slot, call, [&] { callback(instance, bridged); });
    }
    --walking_;
}

template <typename Callback>
void Simulation::dispatch(std::uint32_t slot, const char* call, Callback&& callback) {
    {
        const CallUnderWay underWay(*this, slot, call);
        // Cleared on each call, so what requestRemoval reports to the observer comes only from
        // queries made in this callback.
        answers_ = CallbackAnswers{};
        // Removals asked for inside nested dispatches wait until the outermost one has returned.
        ++callbackDepth_;
        callback();
        --callbackDepth_;
    }
    if (callbackDepth_ == 0 && !pendingRemovals_.empty()) finishRemovals();
}

bool Simulation::requestRemoval(OBJHANDLE handle) {
    const std::uint32_t slot = liveSlot(handle);
    if (slot == kNoIndex) return false;
    HostVessel& vessel = vesselAt(slot);
    // Only the first request queues the slot, so repeated requests remove the vessel once.
    if (vessel.removalRequests++ == 0) pendingRemovals_.push_back(slot);
    if (observer_) observer_->removalRequested(handle, answers_);
    // Cleared so that a later request in the same callback does not report these answers again.
    answers_ = CallbackAnswers{};
    if (callbackDepth_ == 0) {
        finishRemovals();
        purge();
    }
    return true;
}

void Simulation::finishRemovals() {
    while (!pendingRemovals_.empty()) {
        const std::uint32_t slot = pendingRemovals_.back();
        pendingRemovals_.pop_back();
        HostVessel& vessel = vesselAt(slot);
        if (!slots_.live(slot)) continue;
        // Retired before the observer and ovcExit run. An entry for a slot already retired is
        // skipped above.
        slots_.retire(slot);
        --liveCount_;
        if (observer_) observer_->vesselRemoved(vessel.handle, state_.bodies[slot].position);
        if (VESSEL2* instance = state_.instances[slot]) {
            if (log_.on())
                log_.add({vessel.handle, Direction::HostToModule, Operation::ovcExit,
                          {Name{vessel.name}}});
            {
                const CallUnderWay underWay(*this, slot, "ovcExit");
                vessel.module->ovcExit(instance);
            }
            // The exited object can no longer be reached through callEach or instanceAt. The entry
            // and body stay until purge frees the slot.
            state_.instances[slot] = nullptr;
            state_.bridged[slot] = nullptr;
        }
    }
}

// Frees the slots of removed vessels; never while a pass over the creation
// order is walking it.
void Simulation::purge() {
    if (walking_ > 0 || state_.order.size() == liveCount_) return;
    // Example: order [3, 5, 7] with 5 retired becomes [3, 7], keeping creation order, and
    // freeVessel(5) releases the slot.
    std::size_t kept = 0;
    for (const std::uint32_t slot : state_.order) {
        if (slots_.live(slot))
            state_.order[kept++] = slot;
        else
            freeVessel(slot);
    }
    state_.order.resize(kept);
}

const HostVessel* Simulation::find(OBJHANDLE handle) const {
    const std::uint32_t slot = liveSlot(handle);
    return slot == kNoIndex ? nullptr : &vesselAt(slot);
}

const HostVessel* Simulation::findByName(const std::string& name) const {
    // A linear walk in creation order, so of two live vessels sharing a name, the earlier one is
    // returned.
    for (const std::uint32_t slot : state_.order)
        if (slots_.live(slot) && vesselAt(slot).name == name) return &vesselAt(slot);
    return nullptr;
}

std::vector<OBJHANDLE> Simulation::vessels() const {
    std::vector<OBJHANDLE> handles;
    for (const std::uint32_t slot : state_.order)
        if (slots_.live(slot)) handles.push_back(vesselAt(slot).handle);
    return handles;
}

std::string Simulation::describe(OBJHANDLE handle) const {
    // Returns "null" for a null handle and "?" for a handle that names no slot; otherwise the name
    // kept in the slot's entry.
    if (!handle) return "null";
    const std::uint32_t slot = indexOf(handle, slots_, false);
    return slot == kNoIndex ? "?" : vesselAt(slot).name;
}

bool Simulation::describeCall(const void* owner, const char** module, const char** call,
                        const char** vessel) {
    const Simulation& host = *static_cast<const Simulation*>(owner);
    if (!host.currentCall_) return false;
    *call = host.currentCall_;
    *vessel = nullptr;
    *module = host.loadingModule_;
    // During a vessel call, the vessel's name and its module's path are given. Otherwise the
    // module named is the one being loaded or unloaded.
    if (host.current_ != kNoIndex) {
        const HostVessel& running = host.vesselAt(host.current_);
        *vessel = running.name.c_str();
        if (running.module) *module = running.module->path().c_str();
    }
    return true;
}

void Simulation::constructVessel2(OBJHANDLE vessel, int flightModel, const StandinBridgedCallbacks* bridged) {
    if (log_.on())
        log_.add({vessel, Direction::ModuleToHost, Operation::VESSEL2, {Name{describe(vessel)}, flightModel}});
    const std::uint32_t slot = liveSlot(vessel);
    // Bridged callbacks are kept only for the vessel whose call is under way, as during its
    // ovcInit. anyBridged_ stays true once set.
    if (slot != kNoIndex && slot == current_) {
        state_.bridged[slot] = bridged;
        anyBridged_ = anyBridged_ || bridged != nullptr;
    }
}

void Simulation::noteDefaultBody(const char* callback) {
    if (log_.on()) log_.add({current(), Direction::HostToModule, Operation::DefaultBody, {Name{callback}}});
}

// Runs one callback for one vessel outside the step, through dispatch, so the removals it requests
// are deferred. Returns false for a slot without an instance or for any other callback.
bool Simulation::callOutOfTurn(std::uint32_t slot, Operation callback, double simTime, double stepLength,
                               double mjd) {
    VESSEL2* instance = state_.instances[slot];
    const StandinBridgedCallbacks* bridged = state_.bridged[slot];
    if (!instance) return false;
    switch (callback) {
    case Operation::clbkPostCreation:
        dispatch(slot, "clbkPostCreation", [&] { callPostCreation(instance, bridged); });
        return true;
    case Operation::clbkPreStep:
        dispatch(slot, "clbkPreStep", [&] { callPreStep(instance, bridged, simTime, stepLength, mjd); });
        return true;
    case Operation::clbkPostStep:
        dispatch(slot, "clbkPostStep", [&] { callPostStep(instance, bridged, simTime, stepLength, mjd); });
        return true;
    default:
        return false;
    }
}

}  // namespace standin
