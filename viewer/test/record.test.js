// Decoding run records: packed arrays, tracks, and the messages a record
// that cannot be read gives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readRecord, float32s, float64s, uint32s, stateAt, frameAt, isLive, RECORD_VERSION } from '../src/record.js';

const b64 = (typed) => Buffer.from(typed.buffer).toString('base64'); // this machine is little-endian

// Two debris: a with one thruster and one tank, b with none; three frames,
// b leaves after the second.
function record(overrides = {}) {
  const debris = [
    { name: 'a', size: 1, thrusters: [{ id: 1, tank: 1, direction: [0, 1, 0] }], tanks: [{ id: 1 }], streams: [], meshes: [], camera_offset: [0, 0, 0] },
    { name: 'b', size: 1, thrusters: [], tanks: [], streams: [], meshes: [], camera_offset: [0, 0, 0] },
  ];
  const values = new Float32Array([
    0, 10, 0, 0, 0, 0, 1, 5, /* b */ 1, 1, 1, 0, 0, 0,
    0, 8, 0, 0, -2, 0, 1, 4, /* b */ 1, 1, 1, 0, 0, 0,
    0, 6, 0, 0, -4, 0, 0, 0]);
  return {
    format: 'hulkfall-run-record', version: RECORD_VERSION, frame_rate: 1, debris, meshes: [],
    end: { time: 2 }, warnings: [],
    events: [
      { event: 'created', time: 0, vessel: 'a' }, { event: 'created', time: 0, vessel: 'b' },
      { event: 'removed', time: 1.5, vessel: 'b' }],
    frames: {
      count: 3, time: b64(new Float64Array([0, 1, 2])), first: b64(new Uint32Array([0, 2, 4, 5])),
      debris: b64(new Uint32Array([0, 1, 0, 1, 0])), values: b64(values),
    },
    ...overrides,
  };
}

test('packed arrays are read as little-endian values', () => {
  assert.deepEqual([...float32s(b64(new Float32Array([1.5, -2])))], [1.5, -2]);
  assert.deepEqual([...float64s(b64(new Float64Array([0.1])))], [0.1]);
  assert.deepEqual([...uint32s(Buffer.from([1, 0, 0, 0, 0, 1, 0, 0]).toString('base64'))], [1, 256]);
});

test('each debris gets its own track, with its creation and its ovcExit', () => {
  const { tracks } = readRecord(JSON.stringify(record()));
  assert.deepEqual([...tracks[0].times], [0, 1, 2]);
  assert.deepEqual([...tracks[1].times], [0, 1]);
  assert.equal(tracks[0].stride, 8);
  assert.equal(tracks[1].exited, 1.5);
  assert.equal(isLive(tracks[1], 1.4), true);
  assert.equal(isLive(tracks[1], 1.5), false);
  assert.equal(frameAt(tracks[0], 1.99), 1);
  assert.equal(frameAt(tracks[0], -1), -1);
});

test('positions are interpolated between frames and held after the last', () => {
  const { tracks } = readRecord(JSON.stringify(record()));
  assert.deepEqual(stateAt(tracks[0], 0.5).position, [0, 9, 0]);
  assert.deepEqual(stateAt(tracks[0], 1.5).velocity, [0, -3, 0]);
  assert.deepEqual(stateAt(tracks[0], 5).position, [0, 6, 0]);
});

test('a record that cannot be read says why', () => {
  const cases = [
    ['{not json', /not JSON/],
    [JSON.stringify({ format: 'something else' }), /not a Hulkfall run record/],
    [JSON.stringify(record({ version: 99 })), /version 99; this page reads version 1/],
    [JSON.stringify(record({ end: undefined })), /no end/],
    [JSON.stringify({ ...record(), frames: { ...record().frames, count: 4 } }), /frames do not add up/],
    [JSON.stringify({ ...record(), frames: { ...record().frames, values: 'AAAAAA==' } }), /frames do not add up/],
    [JSON.stringify({ ...record(), frames: { ...record().frames, time: 'AAA=' } }), /cut short/],
    [JSON.stringify(record({ events: [{ event: 'created', time: 0, vessel: 'ghost' }] })), /ghost/],
  ];
  for (const [text, message] of cases) assert.throws(() => readRecord(text), message, text.slice(0, 60));
});
