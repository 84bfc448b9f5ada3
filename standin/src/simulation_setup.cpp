// What the host keeps of a vessel's setup: touchdown points, tanks,
// thrusters, streams and meshes, and the copies it hands out of them.
#include <algorithm>
#include <cstring>

#include "physics.h"
#include "simulation.h"
#include "standin/addon_files/plain_name.h"
#include "standin/stream_fields.h"

namespace standin {
namespace {

// Puts an item at an index of a table, growing the table by one when the
// index is new.
template <typename Item>
void place(std::vector<Item>& table, std::uint32_t index, const Item& item) {
    // The index comes from an IndexPool. A released index already has a row and is overwritten; a
    // new one equals the table's size and is appended.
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
    // The new item's own next must already be kNoIndex, and callers place it so before appending.
    // With an empty list, the index also becomes first.
    last = index;
}

// Doubles compare by their bits: two identical NaNs match, while 0.0 and -0.0 differ, unlike with
// ==. The non-template overload wins for doubles; other fields use ==.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
template <typename Value>
bool sameBits(const Value& a, const Value& b) { return a == b; }

bool sameSpec(const PARTICLESTREAMSPEC& a, const PARTICLESTREAMSPEC& b) {
    bool same = true;
    // Once one field differs, same stays false and later fields are not compared.
    visitStreamFields([&](const StreamField&, auto member) { same = same && sameBits(a.*member, b.*member); });
    return same;
}

}  // namespace

void Simulation::setTouchdownPoints(std::uint32_t slot, const VECTOR3& a, const VECTOR3& b,
                              const VECTOR3& c) {
    const std::array<VECTOR3, 3> points = {a, b, c};
    // Keyed by the raw bits of the nine coordinates. The assertion holds both arrays to the same
    // size, so the copy fills the key exactly.
    std::array<std::uint64_t, 9> bits;
    static_assert(sizeof bits == sizeof points);
    std::memcpy(bits.data(), points.data(), sizeof bits);
    auto found = touchdownIndex_.find(bits);
    // Equal sets are stored once and shared by index. Sets are never dropped when their vessels
    // are freed.
    if (found == touchdownIndex_.end()) {
        touchdownSets_.push_back(points);
        found = touchdownIndex_.emplace(bits, std::uint32_t(touchdownSets_.size() - 1)).first;
    }
    vesselAt(slot).touchdownPoints = found->second;
    // The lowest y of the three points: for y values -2, -1.5 and -2 it is -2.
    state_.bodies[slot].lowestPoint = std::min({a.y, b.y, c.y});
}

PROPELLANT_HANDLE Simulation::addTank(std::uint32_t slot, double capacity, double mass,
                                double efficiency) {
    HostVessel& vessel = vesselAt(slot);
    // At limits::kMaxTanks the vessel gets a warning and a null handle.
    if (vessel.tankCount == limits::kMaxTanks) {
        warn({HostWarning::Kind::NoRoomForTank, vessel.name, {},
              vessel.name + ": no room for another propellant resource"});
        return nullptr;
    }
    const std::uint32_t index = tankIds_.acquire();
    // Ids count from 1 per vessel and only grow, so the first tank is P1 in the log. The state
    // starts with the given mass and no next.
    place(tankSetups_, index, {slot, ++vessel.tankCount, capacity, efficiency});
    place(state_.tanks, index, {mass, kNoIndex});
    // The list's head lives in the vessel's body and its tail in the HostVessel entry.
    append(state_.bodies[slot].firstTank, vessel.lastTank, state_.tanks, index);
    return makeHandle<PROPELLANT_HANDLE>(index, tankIds_.generation(index));
}

THRUSTER_HANDLE Simulation::addThruster(std::uint32_t slot, const ThrusterSetup& setup,
                                  double maxThrust, PROPELLANT_HANDLE tank) {
    HostVessel& vessel = vesselAt(slot);
    if (vessel.thrusterCount == limits::kMaxThrusters) {
        warn({HostWarning::Kind::NoRoomForThruster, vessel.name, {},
              vessel.name + ": no room for another thruster"});
        return nullptr;
    }
    const std::uint32_t index = thrusterIds_.acquire();
    // A null tank handle, or one of another vessel, gives no tank: tankId 0 and state.tank
    // kNoIndex.
    const std::uint32_t tankIndex = ownTank(slot, tank);
    ThrusterSetup kept = setup;
    kept.owner = slot;
    kept.id = static_cast<std::uint16_t>(++vessel.thrusterCount);
    kept.tankId = static_cast<std::uint16_t>(tankIndex == kNoIndex ? 0 : tankSetups_[tankIndex].id);
    place(thrusterSetups_, index, kept);
    ThrusterState state;
    aim(state, toVec3(setup.direction));
    state.maxThrust = maxThrust;
    // An isp of zero or less gives 0 rather than a division; an isp of 3000 gives 1/3000.
    state.inverseIsp = setup.isp > 0 ? 1 / setup.isp : 0;
    state.tank = tankIndex;
    place(state_.thrusters, index, state);
    append(state_.bodies[slot].firstThruster, vessel.lastThruster, state_.thrusters, index);
    return makeHandle<THRUSTER_HANDLE>(index, thrusterIds_.generation(index));
}

// thruster is an index, not a handle; ownThruster resolves one. Both the kept direction and the
// state's aim change.
void Simulation::setThrusterDirection(std::uint32_t thruster, const VECTOR3& direction) {
    ThrusterSetup& setup = thrusterSetups_[thruster];
    setup.direction = direction;
    aim(state_.thrusters[thruster], toVec3(direction));
    if (observer_) observer_->thrusterDirectionSet(vesselAt(setup.owner).handle, setup.id, direction);
}

PSTREAM_HANDLE Simulation::addStream(std::uint32_t slot, std::uint32_t thruster,
                               const VECTOR3& position, const PARTICLESTREAMSPEC& spec) {
    // Each distinct spec is stored once. The linear search ends at a match's index or at the end,
    // where the new spec is appended.
    std::uint32_t kept = 0;
    while (kept < streamSpecs_.size() && !sameSpec(streamSpecs_[kept], spec)) ++kept;
    if (kept == streamSpecs_.size()) streamSpecs_.push_back(spec);
    const std::uint32_t index = streamIds_.acquire();
    // thruster is an index into thrusterSetups_; the stream keeps that thruster's id, not the
    // index.
    place(streams_, index, {slot, thrusterSetups_[thruster].id, kNoIndex, kept, position});
    LinkedList& list = vesselAt(slot).streams;
    append(list.first, list.last, streams_, index);
    return makeHandle<PSTREAM_HANDLE>(index, streamIds_.generation(index));
}

unsigned int Simulation::addMesh(std::uint32_t slot, const std::string& name) {
    HostVessel& vessel = vesselAt(slot);
    // The NUL between directory and name keeps apart pairs that would join to the same text, such
    // as "ab" + "c" and "a" + "bc".
    const std::string key = meshDirectory_ + '\0' + name;
    auto found = meshIndex_.find(key);
    // Each directory and name pair is read at most once. Later vessels share the entry, including
    // a failed read's null mesh, and get no second warning.
    if (found == meshIndex_.end()) {
        MeshEntry entry{name, nullptr};
        // With no mesh directory, the entry is kept with a null mesh, unread and without a
        // warning.
        if (!meshDirectory_.empty()) {
            // A name that could reach outside the folder is not looked up.
            std::string why;
            if (!isPlainName(name, &why))
                warn({HostWarning::Kind::MeshNameNotPlain, vessel.name, name,
                      "mesh of " + vessel.name + ": '" + name + "' is not a plain file name (" +
                          why + "); not read"});
            else if (Mesh mesh; !readMesh(meshDirectory_ + "/" + name + ".msh", &mesh, &why))
                warn({HostWarning::Kind::MeshNotRead, vessel.name, name,
                      "mesh of " + vessel.name + ": " + why});
            else
                entry.mesh = std::make_shared<const Mesh>(std::move(mesh));
        }
        meshTable_.push_back(std::move(entry));
        found = meshIndex_.emplace(key, static_cast<std::uint32_t>(meshTable_.size() - 1)).first;
    }
    const std::uint32_t index = meshUseIds_.acquire();
    place(meshUses_, index, {found->second, kNoIndex});
    append(vessel.meshes.first, vessel.meshes.last, meshUses_, index);
    // The returned index counts from 0 per vessel, in the order the vessel added its meshes.
    return static_cast<unsigned int>(vessel.meshCount++);
}

std::uint32_t Simulation::ownTank(std::uint32_t slot, PROPELLANT_HANDLE handle) const {
    const std::uint32_t index = indexOf(handle, tankIds_);
    // A handle that resolves to another vessel's tank gives kNoIndex, just like one that resolves
    // to none.
    return index != kNoIndex && tankSetups_[index].owner == slot ? index : kNoIndex;
}

std::uint32_t Simulation::ownThruster(std::uint32_t slot, THRUSTER_HANDLE handle) const {
    const std::uint32_t index = indexOf(handle, thrusterIds_);
    return index != kNoIndex && thrusterSetups_[index].owner == slot ? index : kNoIndex;
}

// The id is the tank's 1-based number within its vessel.
std::string Simulation::tankName(std::uint32_t slot, PROPELLANT_HANDLE handle) const {
    if (!handle) return "null";
    const std::uint32_t index = ownTank(slot, handle);
    return index == kNoIndex ? "?" : "P" + std::to_string(tankSetups_[index].id);
}

std::string Simulation::thrusterName(std::uint32_t slot, THRUSTER_HANDLE handle) const {
    if (!handle) return "null";
    const std::uint32_t index = ownThruster(slot, handle);
    return index == kNoIndex ? "?" : "T" + std::to_string(thrusterSetups_[index].id);
}

// Tanks come in the order the vessel added them.
std::vector<TankView> Simulation::tanks(std::uint32_t slot) const {
    std::vector<TankView> views;
    for (std::uint32_t t = state_.bodies[slot].firstTank; t != kNoIndex; t = state_.tanks[t].next) {
        const TankSetup& setup = tankSetups_[t];
        views.push_back({setup.id, setup.capacity, state_.tanks[t].mass, setup.efficiency});
    }
    return views;
}

std::vector<ThrusterView> Simulation::thrusters(std::uint32_t slot) const {
    std::vector<ThrusterView> views;
    for (std::uint32_t t = state_.bodies[slot].firstThruster; t != kNoIndex;
         t = state_.thrusters[t].next) {
        const ThrusterSetup& s = thrusterSetups_[t];
        views.push_back({s.id, s.tankId, s.position, s.direction, state_.thrusters[t].maxThrust,
                         s.isp, s.ispReference, s.pressureReference, state_.thrusters[t].level});
    }
    return views;
}

// Each view carries the thruster's id and the spec stored for the stream.
std::vector<StreamView> Simulation::streams(std::uint32_t slot) const {
    std::vector<StreamView> views;
    for (std::uint32_t s = vesselAt(slot).streams.first; s != kNoIndex; s = streams_[s].next)
        views.push_back({static_cast<int>(streams_[s].thrusterId), streams_[s].position,
                         streamSpecs_[streams_[s].spec]});
    return views;
}

// Returns an empty vector when no points were set; otherwise the three shared points.
std::vector<VECTOR3> Simulation::touchdownPoints(std::uint32_t slot) const {
    const std::uint32_t set = vesselAt(slot).touchdownPoints;
    if (set == kNoIndex) return {};
    const auto& points = touchdownSets_[set];
    return {points.begin(), points.end()};
}

// Views share the table's mesh, which is null when the file was not read.
std::vector<MeshView> Simulation::meshes(std::uint32_t slot) const {
    std::vector<MeshView> views;
    for (std::uint32_t m = vesselAt(slot).meshes.first; m != kNoIndex; m = meshUses_[m].next) {
        const MeshEntry& entry = meshTable_[meshUses_[m].mesh];
        views.push_back({entry.name, entry.mesh});
    }
    return views;
}

void Simulation::fillMotion(std::uint32_t slot, VesselMotion* motion) const {
    const Body& body = state_.bodies[slot];
    const Report& report = state_.reports[slot];
    motion->position = body.position;
    motion->velocity = body.velocity;
    motion->airspeed = report.airspeed;
    motion->groundContact = report.groundContact;
    // Levels and masses are narrowed to float and listed in the order they were added. The counts
    // say how many entries are filled.
    std::uint8_t count = 0;
    for (std::uint32_t t = body.firstThruster; t != kNoIndex; t = state_.thrusters[t].next)
        motion->thrusterLevels[count++] = static_cast<float>(state_.thrusters[t].level);
    motion->thrusterCount = count;
    count = 0;
    for (std::uint32_t t = body.firstTank; t != kNoIndex; t = state_.tanks[t].next)
        motion->tankMasses[count++] = static_cast<float>(state_.tanks[t].mass);
    motion->tankCount = count;
}

// Lets go of everything a removed vessel held; its slot and the indices of
// its tanks, thrusters, streams and meshes may be handed out again.
void Simulation::freeVessel(std::uint32_t slot) {
    HostVessel& vessel = vesselAt(slot);
    Body& body = state_.bodies[slot];
    // Indices are released while the list heads and next fields are still intact. Resetting the
    // entry and body first would lose them.
    for (std::uint32_t t = body.firstTank; t != kNoIndex; t = state_.tanks[t].next)
        tankIds_.release(t);
    for (std::uint32_t t = body.firstThruster; t != kNoIndex; t = state_.thrusters[t].next)
        thrusterIds_.release(t);
    for (std::uint32_t s = vessel.streams.first; s != kNoIndex; s = streams_[s].next)
        streamIds_.release(s);
    for (std::uint32_t m = vessel.meshes.first; m != kNoIndex; m = meshUses_[m].next)
        meshUseIds_.release(m);
    // Released rows keep their old contents until place overwrites them. Shared meshes and stream
    // specs stay in their tables.
    vessel = HostVessel{};
    body = Body{};
    state_.reports[slot] = Report{};
    state_.instances[slot] = nullptr;
    state_.bridged[slot] = nullptr;
    // The slot goes back to the pool last, once its rows are reset.
    slots_.release(slot);
}

}  // namespace standin
