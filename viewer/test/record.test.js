// Decoding run records: lines, packed frames, tracks, and the messages a
// record that cannot be read gives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync, gzipSync } from 'node:zlib';
import { readRecord, pageRecordText, float32s, uint32s, stateAt, frameAt, isLive, RECORD_VERSION, MAX_UNPACKED_RATIO } from '../src/record.js';

// The frames' bytes as hulkfall-sim packs them (sinks/record_frames.h).
class FrameBytes {
  constructor() { this.bytes = []; }
  varint(value) {
    while (value >= 128) { this.bytes.push((value % 128) | 128); value = Math.floor(value / 128); }
    this.bytes.push(value);
  }
  signed(value) { this.varint(value >= 0 ? value * 2 : -value * 2 - 1); }
  float(value, size) {
    const view = new DataView(new ArrayBuffer(size));
    size === 4 ? view.setFloat32(0, value, true) : view.setFloat64(0, value, true);
    this.bytes.push(...new Uint8Array(view.buffer));
  }
  // samples: [debris, { motion: [6 differences], levels: [...], grams: [differences] }]
  frame(time, samples) {
    this.float(time, 8);
    this.varint(samples.length);
    let last = -1;
    for (const [debris, s] of samples) {
      this.signed(debris - last);
      last = debris;
      this.bytes.push((s.motion ? 1 : 0) | (s.levels ? 2 : 0) | (s.grams ? 4 : 0));
      for (const v of s.motion ?? []) this.signed(v);
      if (s.levels) { this.varint(s.levels.length); for (const v of s.levels) this.float(v, 4); }
      if (s.grams) { this.varint(s.grams.length); for (const v of s.grams) this.signed(v); }
    }
    return this;
  }
  line(first, count) {
    const deflate = deflateSync(Buffer.from(this.bytes)).toString('base64');
    return JSON.stringify({ frames: { first, count, deflate } });
  }
}

// Two debris sharing one setup but for their kicks: a falls 2 m a frame
// for two frames, burning 1 kg, then lies still; b leaves after the second.
function lines({ head = {}, drop = [], frames } = {}) {
  const setup = {
    index: 0, size: 1, thrusters: [{ id: 1, tank: 1 }], tanks: [{ id: 1 }], streams: [], meshes: [0],
    camera_offset: [0, 0, 0],
  };
  const bytes = new FrameBytes()
    .frame(0, [[0, { motion: [0, 10000, 0, 0, 0, 0], levels: [1], grams: [5000] }],
      [1, { motion: [1000, 1000, 1000, 0, 0, 0], levels: [0], grams: [0] }]])
    .frame(1, [[0, { motion: [0, -2000, 0, 0, -2000, 0], grams: [-1000] }], [1, { motion: [0, 0, 0, 0, 0, 0] }]])
    .frame(2, [[0, { motion: [0, -2000, 0, 0, 2000, 0] }]])
    .frame(3, [])
    .frame(4, [])
    .frame(5, [[0, { levels: [0] }]]);
  const all = {
    head: JSON.stringify({ format: 'hulkfall-run-record', version: RECORD_VERSION, frame_rate: 1, run: { seed: 1, debris: 2 }, ...head }),
    mesh: JSON.stringify({ mesh: { index: 0, name: 'm', read: false, groups: [], materials: [], warnings: [] } }),
    setup: JSON.stringify({ setup }),
    a: JSON.stringify({ event: 'created', time: 0, vessel: 'a', setup: 0, directions: [[0, 1, 0]] }),
    b: JSON.stringify({ event: 'created', time: 0, vessel: 'b', setup: 0, directions: [[1, 0, 0]] }),
    warning: JSON.stringify({ warning: 'w' }),
    removed: JSON.stringify({ event: 'removed', time: 1.5, vessel: 'b' }),
    frames: frames ?? bytes.line(0, 6),
    end: JSON.stringify({ end: { time: 6 } }),
  };
  return Object.entries(all).filter(([key]) => !drop.includes(key)).map(([, line]) => line).join('\n') + '\n';
}

test('each debris gets its own track, its setup with its own kick, its creation and its ovcExit', async () => {
  const { record, tracks, frameTimes } = await readRecord(lines());
  assert.equal(record.seed, 1);
  assert.deepEqual(record.warnings, ['w']);
  assert.equal(record.events.length, 3);
  assert.deepEqual([...frameTimes], [0, 1, 2, 3, 4, 5]);
  assert.deepEqual(tracks.map((t) => t.setup.thrusters[0].direction), [[0, 1, 0], [1, 0, 0]]);
  assert.equal(tracks[0].stride, 8);
  assert.deepEqual([...tracks[1].times], [0, 1]);
  assert.equal(tracks[1].exited, 1.5);
  assert.equal(isLive(tracks[1], 1.4), true);
  assert.equal(isLive(tracks[1], 1.5), false);
  assert.equal(frameAt(tracks[0], -1), null);
  assert.equal(tracks[0].exited, null);  // it lives on
});

test('positions come back in metres and masses in kilograms, interpolated between frames', async () => {
  const { tracks } = await readRecord(lines());
  const [a] = tracks;
  assert.deepEqual([...a.values.subarray(0, 8)], [0, 10, 0, 0, 0, 0, 1, 5]);
  assert.deepEqual(stateAt(a, 0.5).position, [0, 9, 0]);
  assert.deepEqual(stateAt(a, 1.5).velocity, [0, -1, 0]);
  assert.equal(a.values[a.stride + 7], 4);
});

test('a debris at rest holds still until its next sample, then moves from there', async () => {
  const { tracks } = await readRecord(lines());
  const [a] = tracks;
  // Frames 3 and 4 have no sample of a: it stays where frame 2 left it.
  assert.deepEqual([...a.times], [0, 1, 2, 4, 5]);
  assert.deepEqual(stateAt(a, 3.5).position, [0, 6, 0]);
  assert.deepEqual(stateAt(a, 4.5).position, [0, 6, 0]);
  assert.equal(a.values[4 * a.stride + 6], 0);  // its thruster went off at 5
  assert.deepEqual(stateAt(a, 60).position, [0, 6, 0]);
});

test('the page holds the lines gzipped in base64', async () => {
  const text = lines();
  assert.equal(await pageRecordText(gzipSync(text).toString('base64')), text);
  await assert.rejects(pageRecordText(Buffer.from('not gzip at all').toString('base64')), /damaged/);
  await assert.rejects(pageRecordText('not base64!'), /not base64/);
});

test('a record that cannot be read says why', async () => {
  const cut = new FrameBytes().frame(0, [[0, { motion: [1, 2, 3, 4, 5, 6] }]]);
  cut.bytes.length -= 2;
  const cases = [
    ['{not json', /not JSON/],
    [JSON.stringify({ format: 'something else' }), /not a Hulkfall run record/],
    [lines({ head: { version: 99 } }), /version 99; this page reads version 2/],
    [lines({ drop: ['end'] }), /no end: the run that wrote it did not finish/],
    [lines({ drop: ['setup'] }), /a is created with a setup the record does not hold/],
    [lines({ drop: ['mesh'] }), /names a mesh the record does not hold/],
    [lines({ drop: ['a', 'b'] }), /names b, which the record does not set up/],
    [lines({ frames: new FrameBytes().frame(0, []).line(1, 1) }), /frames do not add up/],
    [lines({ frames: cut.line(0, 1) }), /frames do not add up/],
    [lines({ frames: new FrameBytes().frame(0, [[7, { motion: [0, 0, 0, 0, 0, 0] }]]).line(0, 1) }), /frames do not add up/],
    [lines({ frames: JSON.stringify({ frames: { first: 0, count: 1, deflate: 'AAAA' } }) }), /damaged/],
    // Indexes beyond what the record declared, which as array indexes
    // would have the page walk billions of empty places.
    [lines().replace('"setup":{"index":0', '"setup":{"index":4294967294'), /numbers its setups out of order/],
    [lines().replace('"mesh":{"index":0', '"mesh":{"index":4294967294'), /numbers its meshes out of order/],
    [lines().replace('"vessel":"a","setup":0', '"vessel":"a","setup":4294967294'), /a is created with a setup the record does not hold/],
    [lines({ head: { run: { seed: 1, debris: 1 } } }), /creates more debris than the 1 it declares/],
  ];
  for (const [text, message] of cases) await assert.rejects(readRecord(text), message, text.slice(0, 60));
});

// A packed part that would unpack past the page's bound (a few MB of
// zeros unpack to gigabytes) is refused as it unpacks: the memory it took
// stays near the bound, and the message says why.
test('a packed part that unpacks past its bound is refused, frames or the page\'s record', async () => {
  const zeros = Buffer.alloc(64 * 1024 * 1024);
  const bomb = gzipSync(zeros, { level: 9 });
  assert.ok(bomb.length * MAX_UNPACKED_RATIO + 1024 * 1024 < zeros.length);
  await assert.rejects(pageRecordText(bomb.toString('base64')), /unpacks to more than [0-9]+ MB \(64 times its size/);
  const frames = JSON.stringify({ frames: { first: 0, count: 1, deflate: deflateSync(zeros, { level: 9 }).toString('base64') } });
  await assert.rejects(readRecord(lines({ frames })), /unpacks to more than/);
  // Within the bound, the same zeros unpack whole.
  const within = gzipSync(Buffer.alloc(1024 * 1024));
  assert.equal((await pageRecordText(within.toString('base64'))).length, 1024 * 1024);
});

test("packed mesh arrays are read as little-endian values", () => {
  assert.deepEqual([...float32s(Buffer.from(new Float32Array([1.5, -2]).buffer).toString('base64'))], [1.5, -2]);
  assert.deepEqual([...uint32s(Buffer.from([1, 0, 0, 0, 0, 1, 0, 0]).toString('base64'))], [1, 256]);
});
