// What the host keeps of a vessel's setup: touchdown points, tanks,
// thrusters, streams and meshes, and the copies it hands out of them.
#include <algorithm>
#include <cstring>

#include "host.h"
#include "physics.h"
#include "plain_name.h"

namespace standin {
namespace {

// Puts an item at an index of a table, growing the table by one when the
// index is new.
template <typename Item>
void place(std::vector<Item>& table, std::uint32_t index, const Item& item) {
    // An index equal to the table's size appends a new item; a smaller one overwrites the item
    // already there, as happens when an index released by freeVessel is handed out again.
    if (index == table.size())
        table.push_back(item);
    else
        table[index] = item;
}

// Links a new item at the end of a vessel's list, whose items name the next
// one through their next fields.
template <typename Item>
void append(std::uint32_t& first, std::uint32_t& last, std::vector<Item>& items,
            std::uint32_t index) {
    (last == kNoIndex ? first : items[last].next) = index;
    // An empty list (last is kNoIndex) takes the item as its head; otherwise the old tail's next
    // field names it. Either way it becomes the tail, so the next append links after it and a walk
    // keeps the order of adding.
    last = index;
}

// Compares the stored bytes rather than the values: 0.0 and -0.0 count as different, and a NaN
// matches a NaN with the same bits, which == never does.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameSpec(const PARTICLESTREAMSPEC& a, const PARTICLESTREAMSPEC& b) {
    // Every field is compared, doubles by their bits, so two specs share one kept copy only when
    // they are identical down to the sign of a zero.
    return a.flags == b.flags && sameBits(a.size, b.size) && sameBits(a.rate, b.rate) &&
           sameBits(a.speed, b.speed) && sameBits(a.speedSpread, b.speedSpread) &&
           sameBits(a.lifetime, b.lifetime) && sameBits(a.growthRate, b.growthRate) &&
           sameBits(a.atmosSlowdown, b.atmosSlowdown) && a.lighting == b.lighting &&
           a.levelMap == b.levelMap && sameBits(a.levelMin, b.levelMin) &&
           sameBits(a.levelMax, b.levelMax) && a.atmosMap == b.atmosMap &&
           sameBits(a.atmosMin, b.atmosMin) && sameBits(a.atmosMax, b.atmosMax) &&
           a.texture == b.texture;
}

}  // namespace

void Host::setTouchdownPoints(std::uint32_t slot, const VECTOR3& a, const VECTOR3& b,
                              const VECTOR3& c) {
    const std::array<VECTOR3, 3> points = {a, b, c};
    std::array<std::uint64_t, 9> bits;
    // The copy below treats the three vectors as exactly nine 8-byte words; the assert stops the
    // build if the array's size differs.
    static_assert(sizeof bits == sizeof points);
    std::memcpy(bits.data(), points.data(), sizeof bits);
    // Keying by raw bits lets every vessel with the same three points share one entry in
    // touchdownSets_; sets differing only in 0.0 versus -0.0 get separate entries.
    auto found = touchdownIndex_.find(bits);
    if (found == touchdownIndex_.end()) {
        touchdownSets_.push_back(points);
        // A new set takes the next index of touchdownSets_; freeVessel leaves sets in place, so an
        // index once given stays valid.
        found = touchdownIndex_.emplace(bits, std::uint32_t(touchdownSets_.size() - 1)).first;
    }
    record(slot).touchdownPoints = found->second;
    // The lowest point is the smallest y of the three: points at y -2, -1.5 and -2.5 give -2.5.
    state_.bodies[slot].lowestPoint = std::min({a.y, b.y, c.y});
}

PROPELLANT_HANDLE Host::addTank(std::uint32_t slot, double capacity, double mass,
                                double efficiency) {
    VesselRecord& vessel = record(slot);
    // tankCount doubles as the id of the next tank, so a vessel's tanks are named P1 to P8 in
    // order of adding.
    if (vessel.tankCount == kMaxTanks) {
        warn(vessel.name + ": no room for another propellant resource");
        return nullptr;
    }
    // One index serves both tankSetups_, for what stays fixed, and state_.tanks, for the mass that
    // the step changes.
    const std::uint32_t index = tankIds_.acquire();
    place(tankSetups_, index, {slot, ++vessel.tankCount, capacity, efficiency});
    place(state_.tanks, index, {mass, kNoIndex});
    // The list's head is kept in the body and its tail in the record.
    append(state_.bodies[slot].firstTank, vessel.lastTank, state_.tanks, index);
    return makeHandle<PROPELLANT_HANDLE>(index, tankIds_.generation(index));
}

THRUSTER_HANDLE Host::addThruster(std::uint32_t slot, const ThrusterSetup& setup,
                                  double maxThrust, PROPELLANT_HANDLE tank) {
    VesselRecord& vessel = record(slot);
    if (vessel.thrusterCount == kMaxThrusters) {
        warn(vessel.name + ": no room for another thruster");
        return nullptr;
    }
    const std::uint32_t index = thrusterIds_.acquire();
    // A tank handle that is null, stale or another vessel's gives kNoIndex: the thruster then has
    // no tank and its tankId is 0.
    const std::uint32_t tankIndex = ownTank(slot, tank);
    ThrusterSetup kept = setup;
    kept.owner = slot;
    kept.id = static_cast<std::uint16_t>(++vessel.thrusterCount);
    kept.tankId = static_cast<std::uint16_t>(tankIndex == kNoIndex ? 0 : tankSetups_[tankIndex].id);
    place(thrusterSetups_, index, kept);
    ThrusterState state;
    aim(state, toVec3(setup.direction));
    state.maxThrust = maxThrust;
    // A non-positive isp gives an inverse of 0 instead of a division by zero; an isp of 4000 gives
    // 0.00025.
    state.inverseIsp = setup.isp > 0 ? 1 / setup.isp : 0;
    state.tank = tankIndex;
    place(state_.thrusters, index, state);
    append(state_.bodies[slot].firstThruster, vessel.lastThruster, state_.thrusters, index);
    return makeHandle<THRUSTER_HANDLE>(index, thrusterIds_.generation(index));
}

void Host::setThrusterDirection(std::uint32_t thruster, const VECTOR3& direction) {
    ThrusterSetup& setup = thrusterSetups_[thruster];
    setup.direction = direction;
    aim(state_.thrusters[thruster], toVec3(direction));
    // The observer is given the owning vessel's record and the thruster's per-vessel id, not the
    // host-wide index.
    if (observer_) observer_->thrusterDirectionSet(record(setup.owner), setup.id, direction);
}

PSTREAM_HANDLE Host::addStream(std::uint32_t slot, std::uint32_t thruster,
                               const VECTOR3& position, const PARTICLESTREAMSPEC& spec) {
    // A linear search for an identical spec; kept ends at its index, or at the end of the table,
    // where the spec is added.
    std::uint32_t kept = 0;
    while (kept < streamSpecs_.size() && !sameSpec(streamSpecs_[kept], spec)) ++kept;
    if (kept == streamSpecs_.size()) streamSpecs_.push_back(spec);
    const std::uint32_t index = streamIds_.acquire();
    // The stream keeps the thruster's per-vessel id, so `thruster` must index a thruster in
    // thrusterSetups_.
    place(streams_, index, {slot, thrusterSetups_[thruster].id, kNoIndex, kept, position});
    // Stream lists live in the record, unlike tank and thruster lists, whose heads are in the
    // body.
    LinkedList& list = record(slot).streams;
    append(list.first, list.last, streams_, index);
    return makeHandle<PSTREAM_HANDLE>(index, streamIds_.generation(index));
}

unsigned int Host::addMesh(std::uint32_t slot, const std::string& name) {
    VesselRecord& vessel = record(slot);
    // The NUL keeps the directory and the name apart in the key; after the directory changes, the
    // same name is looked up afresh.
    const std::string key = meshDirectory_ + '\0' + name;
    auto found = meshIndex_.find(key);
    if (found == meshIndex_.end()) {
        MeshEntry entry{name, nullptr};
        // With no directory set, the entry is kept with a null mesh, so meshes() still reports the
        // name, with an empty summary.
        if (!meshDirectory_.empty()) {
            // A name that could reach outside the folder is not looked up.
            const std::string notPlain = whyNotPlainName(name);
            std::string error;
            if (!notPlain.empty())
                warn("mesh of " + vessel.name + ": '" + name + "' is not a plain file name (" +
                     notPlain + "); not read");
            else if (Mesh mesh; !readMesh(meshDirectory_ + "/" + name + ".msh", &mesh, &error))
                warn("mesh of " + vessel.name + ": " + error);
            else
                entry.mesh = std::make_shared<const Mesh>(std::move(mesh));
        }
        // Entries whose read failed are kept as well, so a bad or missing file warns once per
        // directory and name rather than once per vessel.
        meshTable_.push_back(std::move(entry));
        found = meshIndex_.emplace(key, static_cast<std::uint32_t>(meshTable_.size() - 1)).first;
    }
    const std::uint32_t index = meshUseIds_.acquire();
    place(meshUses_, index, {found->second, kNoIndex});
    append(vessel.meshes.first, vessel.meshes.last, meshUses_, index);
    // The returned number counts this vessel's meshes: its first mesh is 0 and its second is 1,
    // whatever their index in meshTable_.
    return static_cast<unsigned int>(vessel.meshCount++);
}

std::uint32_t Host::ownTank(std::uint32_t slot, PROPELLANT_HANDLE handle) const {
    const std::uint32_t index = indexOf(handle, tankIds_);
    // A handle that indexOf cannot resolve, or one that names another vessel's tank, both give
    // kNoIndex.
    return index != kNoHandle && tankSetups_[index].owner == slot ? index : kNoIndex;
}

std::uint32_t Host::ownThruster(std::uint32_t slot, THRUSTER_HANDLE handle) const {
    const std::uint32_t index = indexOf(handle, thrusterIds_);
    return index != kNoHandle && thrusterSetups_[index].owner == slot ? index : kNoIndex;
}

std::string Host::tankName(std::uint32_t slot, PROPELLANT_HANDLE handle) const {
    // A null handle is told apart from a foreign one: "null" versus "?".
    if (!handle) return "null";
    const std::uint32_t index = ownTank(slot, handle);
    return index == kNoIndex ? "?" : "P" + std::to_string(tankSetups_[index].id);
}

std::string Host::thrusterName(std::uint32_t slot, THRUSTER_HANDLE handle) const {
    if (!handle) return "null";
    const std::uint32_t index = ownThruster(slot, handle);
    return index == kNoIndex ? "?" : "T" + std::to_string(thrusterSetups_[index].id);
}

std::vector<TankView> Host::tanks(const VesselRecord& vessel) const {
    std::vector<TankView> views;
    // Walks the vessel's tanks in order of adding, pairing each fixed setup with the current mass.
    for (std::uint32_t t = body(vessel).firstTank; t != kNoIndex; t = state_.tanks[t].next) {
        const TankSetup& setup = tankSetups_[t];
        views.push_back({setup.id, setup.capacity, state_.tanks[t].mass, setup.efficiency});
    }
    return views;
}

std::vector<ThrusterView> Host::thrusters(const VesselRecord& vessel) const {
    std::vector<ThrusterView> views;
    for (std::uint32_t t = body(vessel).firstThruster; t != kNoIndex;
         t = state_.thrusters[t].next) {
        const ThrusterSetup& s = thrusterSetups_[t];
        views.push_back({s.id, s.tankId, s.position, s.direction, state_.thrusters[t].maxThrust,
                         s.isp, s.ispReference, s.pressureReference, state_.thrusters[t].level});
    }
    return views;
}

std::vector<StreamView> Host::streams(const VesselRecord& vessel) const {
    std::vector<StreamView> views;
    for (std::uint32_t s = vessel.streams.first; s != kNoIndex; s = streams_[s].next)
        views.push_back({static_cast<int>(streams_[s].thrusterId), streams_[s].position,
                         streamSpecs_[streams_[s].spec]});
    return views;
}

std::vector<VECTOR3> Host::touchdownPoints(const VesselRecord& vessel) const {
    // A vessel that never had touchdown points set holds kNoIndex and gets an empty list.
    if (vessel.touchdownPoints == kNoIndex) return {};
    const auto& points = touchdownSets_[vessel.touchdownPoints];
    return {points.begin(), points.end()};
}

std::vector<MeshView> Host::meshes(const VesselRecord& vessel) const {
    std::vector<MeshView> views;
    for (std::uint32_t m = vessel.meshes.first; m != kNoIndex; m = meshUses_[m].next) {
        const MeshEntry& entry = meshTable_[meshUses_[m].mesh];
        // A mesh that was not read gives a default summary and a null pointer; a read one shares
        // its Mesh with the view.
        views.push_back({entry.name, entry.mesh ? summarize(*entry.mesh) : MeshSummary{}, entry.mesh});
    }
    return views;
}

// Lets go of everything a removed vessel held; its slot and the indices of
// its tanks, thrusters, streams and meshes may be handed out again.
void Host::freeVessel(std::uint32_t slot) {
    VesselRecord& vessel = record(slot);
    Body& body = state_.bodies[slot];
    // The lists are walked before the record and body are reset, since their heads live there;
    // only the indices are released, and the old items stay until place overwrites them.
    for (std::uint32_t t = body.firstTank; t != kNoIndex; t = state_.tanks[t].next)
        tankIds_.release(t);
    for (std::uint32_t t = body.firstThruster; t != kNoIndex; t = state_.thrusters[t].next)
        thrusterIds_.release(t);
    for (std::uint32_t s = vessel.streams.first; s != kNoIndex; s = streams_[s].next)
        streamIds_.release(s);
    for (std::uint32_t m = vessel.meshes.first; m != kNoIndex; m = meshUses_[m].next)
        meshUseIds_.release(m);
    vessel = VesselRecord{};
    body = Body{};
    state_.reports[slot] = Report{};
    state_.instances[slot] = nullptr;
    // The slot is released last, once nothing more is read through it.
    slots_.release(slot);
}

}  // namespace standin
