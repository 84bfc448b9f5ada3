// Decoding run records: lines, packed frames, tracks, and the messages a
// record that cannot be read gives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync, gzipSync } from 'node:zlib';
import { readRecord, RecordReader, pageRecordText, float32s, uint32s, stateAt, positionAt, frameAt, isLive, RECORD_VERSION, MAX_UNPACKED_RATIO } from '../src/record.js';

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
  line(first, count, what = 'frames') {
    const deflate = deflateSync(Buffer.from(this.bytes)).toString('base64');
    return JSON.stringify({ [what]: { first, count, deflate } });
  }
}

// The events' bytes as hulkfall-sim packs them (record/record_events.h):
// each event's values already as differences, mm and thousandths.
class EventBytes extends FrameBytes {
  // head: what (0 to 3) and flags; time: written when given.
  event(head, time, debrisStep, position) {
    this.bytes.push(head | (time === undefined ? 0 : 4));
    if (time !== undefined) this.float(time, 8);
    this.signed(debrisStep);
    for (const v of position) this.signed(v);
    return this;
  }
  values(...values) { for (const v of values) this.signed(v); return this; }
  unsigned(...values) { for (const v of values) this.varint(v); return this; }
  text(text) { const bytes = Buffer.from(text); this.varint(bytes.length); this.bytes.push(...bytes); return this; }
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
    // Events as JSON lines are version 2's.
    head: JSON.stringify({ format: 'hulkfall-run-record', version: 2, frame_rate: 1, run: { seed: 1, debris: 2 }, ...head }),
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

// The scene reads every debris's frames end to end, through their numbers.
test('the frames of all debris end to end place each as its own track does, read whole or so far', async () => {
  // a with a setup of its own, of two thrusters: a stride other than b's.
  const text = lines().split('\n').flatMap((line) => {
    if (!line.startsWith('{"setup"')) return [line.replace('"vessel":"a","setup":0', '"vessel":"a","setup":1')];
    const { setup } = JSON.parse(line);
    return [line, JSON.stringify({ setup: { ...setup, index: 1, thrusters: [{ id: 1, tank: 1 }, { id: 2, tank: 1 }] } })];
  });
  const reader = new RecordReader();
  await reader.add(text.filter((line) => !line.startsWith('{"end"')));
  for (const { tracks, frames } of [reader.soFar(), await readRecord(text.join('\n'))]) {
    assert.deepEqual(tracks.map((t) => t.stride), [9, 8]);
    assert.deepEqual([...frames.first], [0, 5]);
    for (const [i, track] of tracks.entries())
      for (const t of [-1, 0, 0.25, 1, 1.5, 3.5, 5, 60]) {
        const at = [];
        positionAt(frames, i, t, at, 0);
        assert.deepEqual(at, stateAt(track, t).position, `${track.name} at ${t}`);
      }
  }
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

// Three debris of version 3, sharing one set of kicks, the third named; a kick off its thruster's direction; each removal rule.
function packedRecord({ events } = {}) {
  const setup = {
    index: 0, size: 1, thrusters: [{ id: 1 }, { id: 2 }], tanks: [], streams: [], meshes: [], camera_offset: [0, 0, 0],
  };
  const CREATED = 0, CONTACT = 1, REQUEST = 2, REMOVED = 3, SCHEDULED = 8, ON_SCHEDULE = 16, TOLD_BEFORE = 32, NAMED = 64;
  const packed = new EventBytes()
    // debris1 at (1, 2, 3) m, scheduled at 2 ms; thrusters (-4, 5, 4) and
    // (1, 0, 0); its kicks on T2 as T2 points, on T1 elsewhere.
    .event(CREATED | SCHEDULED | ON_SCHEDULE, 0, 1, [1000, 2000, 3000]).unsigned(0).values(0, -500, 0, 2)
    .unsigned(2).values(-4000, 5000, 4000, 1000, 0, 0).unsigned(2, 2 * 2 + 0, 2 * 1 + 1).values(0, 250, -500)
    // debris2 and später: the same kicks, the set numbered 0; debris2 not scheduled.
    .event(CREATED | TOLD_BEFORE, undefined, 1, [-1000, 0, 0]).unsigned(0).values(0, 500, 0).unsigned(0)
    .event(CREATED | SCHEDULED | TOLD_BEFORE | NAMED, undefined, 1, [0, 0, 1]).unsigned(0).values(0, 0, 0, 4).unsigned(0).text('später')
    .event(CONTACT, 0.5, -1, [0, -2000, 0]).values(8404, 2788)
    .event(REQUEST | (1 << 3), 1.25, -1, [100, 0, 0]).values(973, 3270)
    .event(REMOVED, undefined, 0, [0, 0, 0])
    .event(REQUEST | (2 << 3), 2, 1, [0, 0, 0]).values(3, 2730)
    .event(REQUEST, undefined, 1, [0, 0, 0]).values(1);
  const frames = new FrameBytes().frame(0, []).frame(3, []);
  return [
    JSON.stringify({ format: 'hulkfall-run-record', version: 3, frame_rate: 1, run: { seed: 1, debris: 3 } }),
    JSON.stringify({ setup }),
    events ?? packed.line(0, 8, 'events'),
    frames.line(0, 2),
    JSON.stringify({ end: { time: 3 } }),
  ].join('\n') + '\n';
}

test('packed events read as the JSON lines of --json give them', async () => {
  const { record, tracks } = await readRecord(packedRecord());
  const kicks = [{ thruster: 2, direction: [1, 0, 0] }, { thruster: 1, direction: [0, 0.25, -0.5] }];
  const directions = [[-4, 5, 4], [1, 0, 0]];
  assert.deepEqual(record.events, [
    { event: 'created', time: 0, vessel: 'debris1', position: [1, 2, 3], setup: 0, velocity: [0, -0.5, 0],
      scheduled_ms: 2, on_schedule: true, directions, thruster_directions: kicks },
    { event: 'created', time: 0, vessel: 'debris2', position: [0, 2, 3], setup: 0, velocity: [0, 0, 0],
      scheduled_ms: null, on_schedule: false, directions, thruster_directions: kicks },
    { event: 'created', time: 0, vessel: 'später', position: [0, 2, 3.001], setup: 0, velocity: [0, 0, 0],
      scheduled_ms: 6, on_schedule: false, directions, thruster_directions: kicks },
    { event: 'ground_contact', time: 0.5, vessel: 'debris2', position: [0, 0, 3], impact_speed: 8.404, speed_after: 2.788 },
    { event: 'removal_requested', time: 1.25, vessel: 'debris1', position: [1.1, 2, 3], rule: 'rest', airspeed: 0.973,
      post_step_sum: 3.27 },
    { event: 'removed', time: 1.25, vessel: 'debris1', position: [1.1, 2, 3] },
    { event: 'removal_requested', time: 2, vessel: 'debris2', position: [0, 0, 3], rule: 'time', vessel_count: 3,
      post_step_sum: 6 },
    { event: 'removal_requested', time: 2, vessel: 'später', position: [0, 2, 3.001], rule: null, post_step_sum: 6.001 },
  ]);
  assert.deepEqual(tracks.map((t) => [t.name, t.exited]), [['debris1', 1.25], ['debris2', null], ['später', null]]);
  assert.deepEqual(tracks[0].setup.thrusters.map((t) => t.direction), directions);
  assert.equal(tracks[2].setup, tracks[0].setup, 'debris that share their kicks share a setup');
});

test('packed events that do not add up say so', async () => {
  const one = (bytes, first = 0, count = 1) => packedRecord({ events: bytes.line(first, count, 'events') });
  const created = () => new EventBytes().event(0, 0, 1, [0, 0, 0]).unsigned(0).values(0, 0, 0).unsigned(0, 0);
  const cut = created();
  cut.bytes.length -= 1;
  for (const [text, message] of [
    [one(created(), 1), /events do not add up/],  // numbered past the events before it
    [one(created(), 0, 2), /events do not add up/],  // fewer than it says
    [one(cut), /events do not add up/],
    [one(new EventBytes().event(3, 0, 1, [0, 0, 0])), /events do not add up/],  // removes what was never created
    [one(new EventBytes().event(0, 0, 2, [0, 0, 0]).unsigned(0).values(0, 0, 0).unsigned(0, 0)), /events do not add up/],
    [one(new EventBytes().event(0, 0, 1, [0, 0, 0]).unsigned(5).values(0, 0, 0).unsigned(0, 0)), /created with a setup the record does not hold/],
    [one(new EventBytes().event(32, 0, 1, [0, 0, 0]).unsigned(0).values(0, 0, 0).unsigned(0)), /events do not add up/],  // kicks never told
  ]) await assert.rejects(readRecord(text), message);
});

// What hulkfall-sim packs, the viewer reads as --json wrote it, to the
// thousandth: runs that end by either rule.
test('the events of a run read as --json wrote them', { skip: !process.env.HULKFALL_SIM && 'HULKFALL_SIM is not set' }, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'hulkfall-record-'));
  for (const [args, rule] of [[['-n', '6', '--seed', '2'], 'rest'], [['-n', '8000', '--seed', '5', '--spacing-ms', '0', '--time-limit', '1'], 'time']]) {
    const record = join(folder, 'run.jsonl');
    const json = execFileSync(process.env.HULKFALL_SIM, [...args, '--no-progress', '--json', '--record', record],
      { encoding: 'utf8', maxBuffer: 1 << 30 });
    const expected = json.trim().split('\n').map((line) => JSON.parse(line))
      .filter((e) => !['run', 'summary', 'end'].includes(e.event));
    const { record: read } = await readRecord(readFileSync(record, 'utf8'));
    assert.equal(read.events.length, expected.length);
    assert.ok(expected.some((e) => e.rule === rule), rule);
    const near = (mine, theirs, path) => {
      if (typeof theirs === 'number' && !path.endsWith('.time')) assert.ok(Math.abs(mine - theirs) <= 0.0005 + 1e-9, `${path}: ${mine} against ${theirs}`);
      else if (theirs && typeof theirs === 'object') for (const key of Object.keys(theirs)) {
        if (key !== 'meshes') near(mine?.[key], theirs[key], `${path}.${key}`);
      }
      else assert.equal(mine, theirs, path);
    };
    expected.forEach((e, i) => near(read.events[i], e, `${args.join(' ')}: event ${i}`));
  }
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
    [lines({ head: { version: 99 } }), /version 99; this page reads versions 2 and 3/],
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
