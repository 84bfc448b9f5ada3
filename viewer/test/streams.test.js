// How the page turns a stream's fields and the recorded levels into
// particles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { levelOpacity, atmosOpacity, firing, streamParticles, SEA_LEVEL_DENSITY } from '../src/streams.js';

test('level mappings', () => {
  const range = { level_min: 0, level_max: 2 };
  const cases = [
    ['flat', 0.3, 1], ['linear', 0.3, 0.3], ['linear', 1.5, 1], ['sqrt', 0.25, 0.5],
    ['linear_range', 1, 0.5], ['sqrt_range', 1, Math.sqrt(0.5)], ['sqrt_range', -1, 0], ['sqrt_range', 3, 1],
  ];
  for (const [map, level, opacity] of cases)
    assert.ok(Math.abs(levelOpacity({ ...range, level_map: map }, level) - opacity) < 1e-12, `${map} at ${level}`);
});

test('atmosphere mappings, the logarithmic one over its density range', () => {
  const range = { atmos_min: 1e-4, atmos_max: 1 };
  const cases = [
    ['flat', 1e-9, 1], ['log_range', 1e-2, 0.5], ['log_range', 1e-5, 0], ['log_range', SEA_LEVEL_DENSITY, 1],
    ['linear_range', 0.5, (0.5 - 1e-4) / (1 - 1e-4)],
  ];
  for (const [map, density, opacity] of cases)
    assert.ok(Math.abs(atmosOpacity({ ...range, atmos_map: map }, density) - opacity) < 1e-12, `${map} at ${density}`);
});

test('a thruster fires while its level is above zero and its tank holds fuel', () => {
  assert.equal(firing(1, 1), true);
  assert.equal(firing(0, 1), false);
  assert.equal(firing(1, 0), false);
});

// One debris at rest at the origin whose thruster fires for its first
// second (the tank is empty from the frame at 1 s on).
function track(streamFields) {
  const stream = {
    thruster: 1, position: [0, 0, 0], size: 1, rate: 10, speed: 2, speed_spread: 0, lifetime: 0.5,
    growth_rate: 4, atmos_slowdown: 0, lighting: 'emissive', level_map: 'flat', level_min: 0, level_max: 1,
    atmos_map: 'flat', atmos_min: 0, atmos_max: 1, ...streamFields,
  };
  return {
    index: 0, created: 0, exited: null, stride: 8,
    setup: { streams: [stream], thrusters: [{ id: 1, tank: 1, direction: [0, 0, 3] }], tanks: [{ id: 1 }] },
    times: Float64Array.from([0, 1, 2]),
    values: Float32Array.from([0, 5, 0, 0, 0, 0, 1, 3, 0, 5, 0, 0, 0, 0, 1, 0, 0, 5, 0, 0, 0, 0, 1, 0]),
  };
}

test('particles are emitted at the rate while the thruster fires, live their lifetime and grow', () => {
  const out = [];
  assert.equal(streamParticles(track(), 0, 0.42, out, 100), 5); // born at 0, 0.1 ... 0.4
  const newest = out.slice(0, 5), oldest = out.slice(20, 25);
  // Out opposite to the thrust (-z) at 2 m/s, with no slowdown.
  assert.ok(Math.abs(newest[2] - -2 * 0.02) < 1e-6);
  assert.ok(Math.abs(oldest[2] - -2 * 0.42) < 1e-6);
  assert.ok(Math.abs(oldest[3] - (1 + 4 * 0.42)) < 1e-6); // size grows with age
  assert.ok(newest[4] > oldest[4]); // and fades
  // Past the fuel: nothing new; the last ones die out within the lifetime.
  assert.equal(streamParticles(track(), 0, 1.2, [], 100), 2); // born at 0.8 and 0.9
  assert.equal(streamParticles(track(), 0, 1.6, [], 100), 0);
  assert.equal(streamParticles(track(), 0, 0.42, [], 2), 2); // room is respected
});

test('the air slows particles by the stream slowdown', () => {
  const free = [], slowed = [];
  streamParticles(track(), 0, 0.45, free, 100);
  streamParticles(track({ atmos_slowdown: 5 }), 0, 0.45, slowed, 100);
  const oldest = (out) => out[out.length - 3];
  assert.ok(Math.abs(oldest(slowed)) < Math.abs(oldest(free)));
  assert.ok(Math.abs(oldest(slowed) - -2 * (1 - Math.exp(-5 * 0.45)) / 5) < 1e-6);
});
