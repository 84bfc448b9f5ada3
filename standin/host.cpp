/*
 * Keeps the registry of the vessels that modules create and drives them. newVessel hands out a
 * record from a chunked slot table, with a handle that holds the slot and its generation.
 * createVessel runs ovcInit, clbkSetClassCaps and clbkPostCreation, and step advances time and
 * calls clbkPreStep, physics and clbkPostStep on each vessel. Every call into a module goes
 * through dispatch, which tracks the current vessel and the nesting depth. A removal asked for
 * inside a callback waits in pendingRemovals_ until the outermost callback returns, and then
 * finishRemovals calls ovcExit. Removed records stay in order_ until purge frees their slots,
 * which it does only when walking_ is zero.
 */
#include "host.h"

#include <algorithm>

#include "physics.h"

namespace standin {

// There is one Host per process, built on first use.
Host& host() {
    static Host instance;
    return instance;
}

// reset unloads the modules, so their vessels get ovcExit before the host is destroyed.
Host::~Host() { reset(); }

// Returns null with load's error on failure. Otherwise the host owns the module until
// unloadModule.
LoadedModule* Host::loadModule(const std::string& path, std::string* error) {
    std::unique_ptr<LoadedModule> module = LoadedModule::load(path, error);
    if (!module) return nullptr;
    modules_.push_back(std::move(module));
    return modules_.back().get();
}

void Host::unloadModule(LoadedModule* module) {
    // walking_ stops each destroyVessel's purge from compacting order_ under this loop. The purge
    // afterwards does it once.
    ++walking_;
    for (Vessel* vessel : order_)
        if (vessel->module == module && !vessel->removed) destroyVessel(vessel->handle);
    --walking_;
    purge();
    modules_.erase(std::remove_if(modules_.begin(), modules_.end(),
                                  [module](const auto& owned) { return owned.get() == module; }),
                   modules_.end());
}

namespace {
// A handle holds slot + 1 in its low bits and the slot's generation above.
constexpr int kSlotBits = sizeof(std::uintptr_t) == 8 ? 32 : 20;
// On 64-bit, slot 0 with generation 3 gives the handle (3 << 32) | 1.
constexpr std::uintptr_t kSlotMask = (std::uintptr_t{1} << kSlotBits) - 1;
}  // namespace

// lowestTouchdownHeight is the least y among the points, or 0 when there are none. It starts from
// the first point rather than 0, so y values 3 and 4 give 3 and y values 2 and -1 give -1.
void Vessel::setTouchdownPoints(std::vector<VECTOR3> points) {
    touchdownPoints = std::move(points);
    lowestTouchdownHeight = 0;
    for (std::size_t i = 0; i < touchdownPoints.size(); ++i)
        if (i == 0 || touchdownPoints[i].y < lowestTouchdownHeight)
            lowestTouchdownHeight = touchdownPoints[i].y;
}

Vessel& Host::newVessel(const std::string& name) {
    std::uint32_t slot;
    // Freed slots are reused last-in first-out. When the slot count reaches a multiple of
    // kSlotsPerChunk, a new chunk of records is added, and chunks already made stay where they are
    // as chunks_ grows.
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
        if (slot % kSlotsPerChunk == 0) chunks_.push_back(std::make_unique<Vessel[]>(kSlotsPerChunk));
    }
    Slot& entry = slots_[slot];
    entry.occupied = true;
    Vessel& vessel = record(slot);
    vessel = Vessel{};
    vessel.slot = slot;
    vessel.name = name;
    // The generation is cut to the bits above the slot bits, so on 64-bit only its low 32 bits
    // reach the handle.
    const std::uintptr_t generation = entry.generation & (~std::uintptr_t{0} >> kSlotBits);
    vessel.handle = reinterpret_cast<OBJHANDLE>((generation << kSlotBits) | (slot + 1));
    order_.push_back(&vessel);
    ++liveCount_;
    return vessel;
}

Vessel* Host::lookup(OBJHANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    // A handle is accepted only if its slot is in range and occupied and the record's handle
    // equals it. A handle from a freed and reused slot carries an older generation, so it returns
    // null.
    const std::uintptr_t slot = (value & kSlotMask) - 1;  // wraps for a null handle
    if (slot >= slots_.size()) return nullptr;
    if (!slots_[slot].occupied) return nullptr;
    Vessel& vessel = record(static_cast<std::uint32_t>(slot));
    return vessel.handle == handle ? &vessel : nullptr;
}

// If ovcInit returns null, the record is marked removed and purged, the error is set, and null is
// returned. If the vessel is removed during clbkSetClassCaps, clbkPostCreation is skipped and null
// is returned.
OBJHANDLE Host::createVessel(LoadedModule& module, const std::string& name, int flightModel,
                             FILEHANDLE config, std::string* error) {
    Vessel& vessel = newVessel(name);
    vessel.module = &module;
    vessel.flightModel = flightModel;

    log_.recordLazily(vessel.handle, [&] {
        return "> ovcInit(" + name + ", " + std::to_string(flightModel) + ")";
    });
    VESSEL* instance = nullptr;
    // Going through dispatch defers any removal the module asks for inside ovcInit.
    dispatch(vessel, [&] { instance = module.ovcInit(vessel.handle, flightModel); });
    if (!instance) {
        if (error) *error = "module '" + module.path() + "': ovcInit returned null for " + name;
        log_.record(vessel.handle, "< ovcInit: null");
        vessel.removed = true;
        --liveCount_;
        purge();
        return nullptr;
    }
    // Every class the host drives is built on VESSEL2.
    vessel.instance = static_cast<VESSEL2*>(instance);

    log_.record(vessel.handle, "> clbkSetClassCaps()");
    dispatch(vessel, [&] { vessel.instance->clbkSetClassCaps(config); });
    if (!vessel.removed) {
        log_.record(vessel.handle, "> clbkPostCreation()");
        dispatch(vessel, [&] { vessel.instance->clbkPostCreation(); });
    }
    OBJHANDLE handle = vessel.removed ? nullptr : vessel.handle;
    purge();
    return handle;
}

// Plain vessels have no module and no instance, so step and forEachModuleVessel skip them.
OBJHANDLE Host::addPlainVessel(const std::string& name) { return newVessel(name).handle; }

// find ignores vessels already removed. This removal uses the same queue as requested ones, so the
// observer and ovcExit are reached at most once per vessel.
void Host::destroyVessel(OBJHANDLE handle) {
    Vessel* vessel = find(handle);
    if (!vessel) return;
    pendingRemovals_.push_back(vessel);
    finishRemovals();
    purge();
}

// Time advances first, so both callbacks see the new simTime_.
void Host::step(double stepLength) {
    simTime_ += stepLength;
    mjd_ += stepLength / 86400;
    forEachModuleVessel("clbkPreStep", [&](VESSEL2& instance) {
        instance.clbkPreStep(simTime_, stepLength, mjd_);
    });
    if (physics_)
        for (Vessel* vessel : order_)
            if (!vessel->removed && vessel->instance) advance(*vessel, stepLength, *physics_);
    // postStepLengthSum_ grows once per vessel that receives the call. With 3 debris and 0.1 s
    // steps, it gains 0.3 each step.
    forEachModuleVessel("clbkPostStep", [&](VESSEL2& instance) {
        postStepLengthSum_ += stepLength;
        instance.clbkPostStep(simTime_, stepLength, mjd_);
    });
    purge();
}

// Calls one callback on every live vessel that a module runs, in creation
// order. Vessels removed on the way stay in the registry until the purge.
template <typename Callback>
void Host::forEachModuleVessel(const char* callbackName, Callback&& callback) {
    ++walking_;
    // The loop indexes and re-reads the size, so if a callback appends to order_ the walk stays
    // valid and the new vessel is reached in the same pass.
    for (std::size_t i = 0; i < order_.size(); ++i) {
        Vessel& vessel = *order_[i];
        if (vessel.removed || !vessel.instance) continue;
        log_.recordLazily(vessel.handle, [&] {
            return std::string("> ") + callbackName + "(" + formatNumber(simTime_) + ")";
        });
        dispatch(vessel, [&] { callback(*vessel.instance); });
    }
    --walking_;
}

Vessel* Host::find(OBJHANDLE handle) {
    Vessel* vessel = lookup(handle);
    return vessel && !vessel->removed ? vessel : nullptr;
}

// Searches linearly and returns the first live match in creation order.
Vessel* Host::findByName(const std::string& name) {
    for (Vessel* vessel : order_)
        if (!vessel->removed && vessel->name == name) return vessel;
    return nullptr;
}

// Modules are unloaded first, so their vessels get ovcExit. Then the remaining vessels are
// removed, and every field returns to its starting value, with mjd_ set to kStartMjd.
void Host::reset() {
    while (!modules_.empty()) unloadModule(modules_.back().get());
    ++walking_;
    for (Vessel* vessel : order_) destroyVessel(vessel->handle);  // the plain ones are left
    --walking_;
    purge();
    log_.clear();
    log_.setEnabled(true);
    date2IntAnswer.reset();
    initLibCalls.clear();
    defaultCallbackCalls.clear();
    simTime_ = 0;
    mjd_ = kStartMjd;
    postStepLengthSum_ = 0;
    physics_ = nullptr;
    observer_ = nullptr;
    meshDirectory_.clear();
    meshesRead_.clear();
    answers_ = CallbackAnswers{};
}

// Each path is read once and cached, even when the read fails (the default summary is stored), so
// a bad file warns only once. With no meshDirectory_, nothing is read and meshSummaries gets no
// entry. The returned index is the mesh's position in vessel.meshes.
unsigned int Host::addMesh(Vessel& vessel, const std::string& name) {
    vessel.meshes.push_back(name);
    if (!meshDirectory_.empty()) {
        const std::string path = meshDirectory_ + "/" + name + ".msh";
        auto found = meshesRead_.find(path);
        if (found == meshesRead_.end()) {
            MeshSummary summary;
            std::string error;
            if (!readMesh(path, &summary, &error)) warn("mesh of " + vessel.name + ": " + error);
            found = meshesRead_.emplace(path, summary).first;
        }
        vessel.meshSummaries.push_back(found->second);
    }
    return static_cast<unsigned int>(vessel.meshes.size() - 1);
}

// A vessel that is removed but not yet purged still shows its name. Once purged, it shows "?".
std::string Host::describe(OBJHANDLE handle) {
    if (!handle) return "null";
    const Vessel* vessel = lookup(handle);
    return vessel ? vessel->name : "?";
}

// Counts every request but queues only the first. answers_ is cleared, so the next request reports
// only the answers given after this one. Outside any callback, the removal takes effect at once.
bool Host::requestRemoval(OBJHANDLE handle) {
    Vessel* vessel = find(handle);
    if (!vessel) return false;
    if (vessel->removalRequests++ == 0) pendingRemovals_.push_back(vessel);
    if (observer_) observer_->removalRequested(*vessel, answers_);
    answers_ = CallbackAnswers{};
    if (callbackDepth_ == 0) {
        finishRemovals();
        purge();
    }
    return true;
}

template <typename Callback>
void Host::dispatch(Vessel& vessel, Callback&& callback) {
    Vessel* outer = current_;
    current_ = &vessel;
    answers_ = CallbackAnswers{};
    ++callbackDepth_;
    callback();
    --callbackDepth_;
    current_ = outer;
    if (callbackDepth_ == 0) finishRemovals();
}

// Removal takes effect once the callback that asked for it has returned.
void Host::finishRemovals() {
    // Vessels already removed are skipped. The observer hears of the removal before ovcExit, and
    // the instance is cleared afterwards so later passes skip the vessel.
    while (!pendingRemovals_.empty()) {
        Vessel* vessel = pendingRemovals_.back();
        pendingRemovals_.pop_back();
        if (vessel->removed) continue;
        vessel->removed = true;
        --liveCount_;
        if (observer_) observer_->vesselRemoved(*vessel);
        if (vessel->instance) {
            log_.recordLazily(vessel->handle, [&] { return "> ovcExit(" + vessel->name + ")"; });
            vessel->module->ovcExit(vessel->instance);
            vessel->instance = nullptr;
        }
    }
}

// Frees the records of removed vessels; never while a pass over the
// registry is walking it.
void Host::purge() {
    // When every vessel in order_ is live, there is nothing to free. Otherwise order_ is compacted
    // in place, keeping creation order, and each freed slot's generation is raised so its old
    // handles fail lookup.
    if (walking_ > 0 || order_.size() == liveCount_) return;
    std::size_t kept = 0;
    for (Vessel* vessel : order_) {
        if (!vessel->removed) {
            order_[kept++] = vessel;
            continue;
        }
        const std::uint32_t slot = vessel->slot;
        *vessel = Vessel{};  // lets go of what the record holds
        slots_[slot].occupied = false;
        ++slots_[slot].generation;
        freeSlots_.push_back(slot);
    }
    order_.resize(kept);
}

}  // namespace standin
