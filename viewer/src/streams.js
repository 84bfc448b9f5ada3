// Particle streams as the page draws them, from the fields the module gave
// each stream and the recorded thruster levels. Everything here depends on
// the record and the time alone, so scrubbing back and forth shows the same
// particles.
import { frameAt, liveUntil, thrusterLevel, tankMass, stateAt } from './record.js';

// The ground is flat and the page draws it at sea level.
export const SEA_LEVEL_DENSITY = 1.225; // kg/m³

const clamp01 = (x) => Math.min(Math.max(x, 0), 1);

// Opacity from the emitting thruster's level.
export function levelOpacity(stream, level) {
  const range = (level - stream.level_min) / (stream.level_max - stream.level_min);
  switch (stream.level_map) {
    case 'flat': return 1;
    case 'linear': return clamp01(level);
    case 'sqrt': return Math.sqrt(clamp01(level));
    case 'linear_range': return clamp01(range);
    case 'sqrt_range': return Math.sqrt(clamp01(range));
    default: return 1;
  }
}

// Opacity from the density of the air.
export function atmosOpacity(stream, density) {
  switch (stream.atmos_map) {
    case 'flat': return 1;
    case 'linear_range':
      return clamp01((density - stream.atmos_min) / (stream.atmos_max - stream.atmos_min));
    case 'log_range':
      return clamp01(Math.log(density / stream.atmos_min) / Math.log(stream.atmos_max / stream.atmos_min));
    default: return 1;
  }
}

// A thruster fires while its level is above zero and its tank holds fuel.
export function firing(level, fuel) {
  return level > 0 && fuel > 0;
}

// A fixed number in [-1, 1] for each particle, so that spread stays put.
export function spreadOf(seed) {
  const x = Math.sin(seed * 12.9898 + 78.233) * 43758.5453;
  return 2 * (x - Math.floor(x)) - 1;
}

function unit(v) {
  const length = Math.hypot(v[0], v[1], v[2]);
  return length > 0 ? [v[0] / length, v[1] / length, v[2] / length] : [0, 0, 0];
}

// Appends the live particles of one stream of one debris at time t to out
// (x, y, z, size, opacity per particle) and returns how many it added, at
// most `room`.
export function streamParticles(track, streamIndex, t, out, room) {
  const stream = track.setup.streams[streamIndex];
  const thrusterIndex = track.setup.thrusters.findIndex((th) => th.id === stream.thruster);
  if (thrusterIndex < 0 || !(stream.rate > 0) || !(stream.lifetime > 0)) return 0;
  const thruster = track.setup.thrusters[thrusterIndex];
  const tankIndex = track.setup.tanks.findIndex((tank) => tank.id === thruster.tank);
  const air = atmosOpacity(stream, SEA_LEVEL_DENSITY);
  const end = Math.min(t, liveUntil(track));
  const firstK = Math.ceil(Math.max(track.created, t - stream.lifetime) * stream.rate);
  const lastK = Math.floor(end * stream.rate);
  let added = 0;
  for (let k = lastK; k >= firstK && added < room; k--) { // newest first
    const born = k / stream.rate;
    const age = t - born;
    if (age < 0 || age >= stream.lifetime) continue;
    const frame = frameAt(track, born);
    const level = thrusterLevel(track, frame, thrusterIndex);
    const fuel = tankIndex < 0 ? 0 : tankMass(track, frame, tankIndex);
    if (!firing(level, fuel)) continue;
    const opacity = levelOpacity(stream, level) * air * (1 - age / stream.lifetime);
    if (opacity <= 0) continue;
    const at = stateAt(track, born);
    // Out opposite to the thrust, at the stream's speed give or take its
    // spread, on top of the vessel's own velocity; the air slows it.
    const back = unit(thruster.direction).map((c) => -c);
    const speed = stream.speed * (1 + stream.speed_spread * spreadOf(k * 7 + streamIndex * 131 + track.index * 977));
    const slow = stream.atmos_slowdown > 0
      ? (1 - Math.exp(-stream.atmos_slowdown * age)) / stream.atmos_slowdown : age;
    const p = [0, 1, 2].map((i) =>
      at.position[i] + stream.position[i] + (at.velocity[i] + back[i] * speed) * slow);
    out.push(p[0], Math.max(p[1], 0), p[2], stream.size + stream.growth_rate * age, opacity);
    added++;
  }
  return added;
}
