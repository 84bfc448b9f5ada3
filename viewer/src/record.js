// Reading the run record hulkfall-sim writes: JSON lines, with events and
// frames packed in zlib blocks (the program's record/record_events.h and
// record/record_frames.h tell their bytes). Checks its format and version,
// unpacks the blocks, and gives each debris its own track.

export const RECORD_FORMAT = 'hulkfall-run-record';
// Version 2 had an event's JSON line where version 3 has packed blocks;
// pages read both, as records saved before still open.
export const RECORD_VERSION = 3;
const VERSIONS_READ = [2, RECORD_VERSION];

// What is wrong with a record, in words for the person who opened the page.
export class RecordError extends Error {}

function bytesOf(base64) {
  let text;
  try {
    text = atob(base64);
  } catch {
    throw new RecordError('the record holds text that is not base64');
  }
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// What a page can hold: the most text a record may unpack to (a run's
// lines are kept whole, for Save, beside what is read from them), and how
// many times its packed size any packed part may grow. hulkfall-sim's
// records grow 2 to 8 times; a packed part that grows past either bound
// is refused as it unpacks, before it takes the page's memory.
// (The page's tests lower the first to show what happens past it.)
export const pageLimits = { recordBytes: 256 * 1024 * 1024 };
export const MAX_UNPACKED_RATIO = 64;
const megabytes = (bytes) => `${Math.round(bytes / (1024 * 1024))} MB`;

// The browser's own decompression: "gzip" or "deflate" (zlib's wrapping),
// stopped once it passes its bound.
async function inflate(bytes, format) {
  const bound = Math.min(pageLimits.recordBytes, MAX_UNPACKED_RATIO * bytes.length + 1024 * 1024);
  const chunks = [];
  let size = 0;
  try {
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream(format)).getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > bound) {
        reader.cancel().catch(() => {});
        throw new RecordError(`a packed part of the record unpacks to more than ${megabytes(bound)} `
          + `(${MAX_UNPACKED_RATIO} times its size, at most ${megabytes(pageLimits.recordBytes)}), more than this page `
          + 'holds: it is not a record hulkfall-sim wrote, or its run is too big to show here');
      }
      chunks.push(value);
    }
  } catch (error) {
    if (error instanceof RecordError) throw error;
    throw new RecordError(`a packed part of the record is damaged (${error.message})`);
  }
  const whole = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) { whole.set(chunk, at); at += chunk.length; }
  return whole;
}

// What a page holds as base64 of gzipped bytes (the record, the program).
export async function pageBytes(base64) {
  return inflate(bytesOf(base64), 'gzip');
}

// The record's text as the page holds it: base64 of its gzipped lines.
export async function pageRecordText(base64) {
  return new TextDecoder().decode(await pageBytes(base64));
}

// Packed arrays of the meshes are little-endian whatever the machine.
function unpack(base64, size, read, Type) {
  const bytes = bytesOf(base64 ?? '');
  if (bytes.length % size !== 0) throw new RecordError('a packed array of the record is cut short');
  const view = new DataView(bytes.buffer);
  const values = new Type(bytes.length / size);
  for (let i = 0; i < values.length; i++) values[i] = read.call(view, i * size, true);
  return values;
}
export const float32s = (b) => unpack(b, 4, DataView.prototype.getFloat32, Float32Array);
export const uint32s = (b) => unpack(b, 4, DataView.prototype.getUint32, Uint32Array);

function requireFields(object, fields, where) {
  for (const field of fields)
    if (object?.[field] === undefined) throw new RecordError(`the record has no ${where}${field}`);
}

// what: 'frames' or 'events', the blocks that do not add up.
const cutShort = (what) => new RecordError(`the record's ${what} do not add up`);

// Reads a block's bytes in order; running past the end means the block was cut.
class Bytes {
  constructor(bytes, what) {
    this.bytes = bytes;
    this.what = what;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.at = 0;
  }
  get done() { return this.at >= this.bytes.length; }
  byte() {
    if (this.at >= this.bytes.length) throw cutShort(this.what);
    return this.bytes[this.at++];
  }
  varint() {
    let value = 0, scale = 1, byte;
    do {
      byte = this.byte();
      value += (byte & 0x7f) * scale;
      scale *= 128;
    } while (byte & 0x80);
    return value;
  }
  signed() {
    const zigzag = this.varint();
    return zigzag % 2 === 0 ? zigzag / 2 : -(zigzag + 1) / 2;
  }
  float(size) {
    if (this.at + size > this.bytes.length) throw cutShort(this.what);
    const value = size === 4 ? this.view.getFloat32(this.at, true) : this.view.getFloat64(this.at, true);
    this.at += size;
    return value;
  }
}

// Each debris's last values, to which the next sample's differences add.
function newTrack(index, name, setup, created) {
  const thrusters = setup.thrusters.length, tanks = setup.tanks.length;
  return {
    index, name, setup, created,
    stride: 6 + thrusters + tanks,
    exited: null,
    request: null,  // its first removal request
    times: [],
    values: [],
    last: { motion: [0, 0, 0, 0, 0, 0], levels: new Array(thrusters).fill(0), grams: new Array(tanks).fill(0), frame: null },
  };
}

function pushValues(track, time) {
  const { motion, levels, grams } = track.last;
  track.times.push(time);
  for (let k = 0; k < 6; k++) track.values.push(motion[k] / 1000);
  track.values.push(...levels);
  for (const g of grams) track.values.push(g / 1000);
}

// A count, then that many values, of which `into` keeps as many as it holds.
function readLevels(bytes, into) {
  const count = bytes.varint();
  for (let i = 0; i < count; i++) {
    const value = bytes.float(4);
    if (i < into.length) into[i] = value;
  }
}
function readGrams(bytes, into) {
  const count = bytes.varint();
  for (let i = 0; i < count; i++) {
    const difference = bytes.signed();
    if (i < into.length) into[i] += difference;
  }
}

function decodeFrames(bytes, tracks, frameTimes) {
  const frame = frameTimes.length;
  const time = bytes.float(8);
  frameTimes.push(time);
  const samples = bytes.varint();
  let debris = -1;
  for (let s = 0; s < samples; s++) {
    debris += bytes.signed();
    const track = tracks[debris];
    if (!track) throw cutShort('frames');
    const what = bytes.byte();
    const last = track.last;
    // Frames the debris sat out, at rest: it stayed where it was until the one before.
    if (last.frame !== null && last.frame < frame - 1) pushValues(track, frameTimes[frame - 1]);
    if (what & 1) for (let k = 0; k < 6; k++) last.motion[k] += bytes.signed();
    if (what & 2) readLevels(bytes, last.levels);
    if (what & 4) readGrams(bytes, last.grams);
    last.frame = frame;
    pushValues(track, time);
  }
}

// The packed events' state, which each event's differences add to.
class EventState {
  constructor() {
    this.time = 0;
    this.debris = -1;
    this.createdAt = [0, 0, 0];
    this.velocity = [0, 0, 0];
    this.scheduled = 0;
    this.kickSets = [];  // { directions, kicks }, numbered as they first came
    this.vesselCount = 0;
    this.stepSum = 0;
    this.positions = [];  // of each debris's last event, mm: x y z of the first, then the next
  }
}

const EVENT_KINDS = ['created', 'ground_contact', 'removal_requested', 'removed'];
const RULES = [null, 'rest', 'time'];
const TIME_FOLLOWS = 4, SCHEDULED = 8, ON_SCHEDULE = 16, KICKS_TOLD_BEFORE = 32, NAMED = 64;
const MOST_KICK_SETS = 1 << 16;
const metres = (mm) => [mm[0] / 1000, mm[1] / 1000, mm[2] / 1000];

const readDirection = (bytes) => [bytes.signed() / 1000, bytes.signed() / 1000, bytes.signed() / 1000];

// One event of a packed block, as the JSON line of version 2 gave it; a
// debris's events after its creation are named by `tracks`.
function decodeEvent(bytes, state, tracks) {
  const head = bytes.byte();
  const kind = EVENT_KINDS[head & 3];
  if (head & TIME_FOLLOWS) state.time = bytes.float(8);
  const debris = state.debris + bytes.signed();
  // A creation is of the next debris; any other event of one created before.
  const known = state.positions.length / 3;
  if (kind === 'created' ? debris !== known : !(debris >= 0 && debris < known)) throw cutShort('events');
  state.debris = debris;
  const held = state.positions, i = 3 * debris, created = state.createdAt;
  if (kind === 'created') held.push(created[0], created[1], created[2]);
  for (let k = 0; k < 3; k++) held[i + k] += bytes.signed();
  const position = [held[i] / 1000, held[i + 1] / 1000, held[i + 2] / 1000];
  // Each kind's fields in one literal: a million events of a kind share their shape.
  if (kind === 'created') {
    for (let k = 0; k < 3; k++) created[k] = held[i + k];
    const setup = bytes.varint();
    const velocity = state.velocity;
    for (let k = 0; k < 3; k++) velocity[k] += bytes.signed();
    const scheduled = head & SCHEDULED ? (state.scheduled += bytes.signed()) : null;
    let set;
    if (head & KICKS_TOLD_BEFORE) {
      set = state.kickSets[bytes.varint()];
      if (!set) throw cutShort('events');
    } else {
      const directions = Array.from({ length: bytes.varint() }, () => readDirection(bytes));
      const kicks = Array.from({ length: bytes.varint() }, () => {
        const told = bytes.varint(), thruster = Math.floor(told / 2);
        return { thruster, direction: told % 2 ? readDirection(bytes) : directions[thruster - 1] ?? [0, 0, 0] };
      });
      set = { directions, kicks };
      if (state.kickSets.length < MOST_KICK_SETS) state.kickSets.push(set);
    }
    let vessel = `debris${debris + 1}`;
    if (head & NAMED) {
      const length = bytes.varint();
      if (bytes.at + length > bytes.bytes.length) throw cutShort('events');
      vessel = new TextDecoder().decode(bytes.bytes.subarray(bytes.at, bytes.at + length));
      bytes.at += length;
    }
    // Debris that share a set share its arrays, and so their setup (addEvent).
    return { event: kind, time: state.time, vessel, position, setup, velocity: metres(velocity),
      scheduled_ms: scheduled, on_schedule: Boolean(head & ON_SCHEDULE),
      directions: set.directions, thruster_directions: set.kicks };
  }
  const vessel = tracks[debris]?.name ?? null;
  if (kind === 'ground_contact') {
    const impact = bytes.signed() / 1000;
    return { event: kind, time: state.time, vessel, position, impact_speed: impact, speed_after: bytes.signed() / 1000 };
  }
  if (kind === 'removed') return { event: kind, time: state.time, vessel, position };
  const event = { event: kind, time: state.time, vessel, position, rule: RULES[(head >> 3) & 3] ?? null };
  if (event.rule === 'rest') event.airspeed = bytes.signed() / 1000;
  if (event.rule === 'time') event.vessel_count = state.vesselCount += bytes.signed();
  event.post_step_sum = (state.stepSum += bytes.signed()) / 1000;
  return event;
}

// Reads a record line by line, as a file holds it or as a run writes it:
// the record and a track per debris (frame times, positions, velocities,
// thruster levels and tank masses, when the debris was created and when its
// ovcExit ran, null while it lives). The page's own record and a run in the
// page go through the same reader.
export class RecordReader {
  constructor() {
    this.record = null;  // from the first line on
    this.setups = [];
    this.tracks = [];
    this.byName = null;  // made at the first event that names its debris (trackNamed)
    this.frameTimes = [];
    this.lines = 0;
    this.eventState = new EventState();
    this.eventsRead = 0;
    this.setupsByKicks = new WeakMap();  // a creation's directions: its setup
  }

  get frameRate() { return this.record?.frame_rate ?? null; }
  get eventCount() { return this.record?.events.length ?? 0; }
  // The simulated time the frames read so far reach; null before the first.
  get reached() { return this.frameTimes.length ? this.frameTimes[this.frameTimes.length - 1] : null; }
  get ended() { return Boolean(this.record?.end); }

  // Reads the lines in order (without their newlines; empty ones skipped).
  async add(lines) {
    for (const line of lines) {
      if (line.length === 0) continue;
      const unpacking = this.addLine(line);
      if (unpacking) await unpacking;  // only packed blocks are
    }
  }

  // A promise while a packed block is unpacked; otherwise nothing to wait for.
  addLine(line) {
    const n = this.lines++;
    if (n === 0) return this.addHead(line);
    let entry;
    try {
      entry = JSON.parse(line);
    } catch (error) {
      throw new RecordError(`line ${n + 1} of the record is not JSON (${error.message})`);
    }
    const record = this.record;
    if (entry.event) this.addEvent(entry);
    else if (entry.mesh) {
      // Meshes and setups are numbered in the order they come: an index
      // out of that order is damage (and, as an array index, could be huge).
      if (entry.mesh.index !== record.meshes.length) throw new RecordError('the record numbers its meshes out of order');
      record.meshes.push(entry.mesh);
    } else if (entry.setup) {
      if (entry.setup.index !== this.setups.length) throw new RecordError('the record numbers its setups out of order');
      for (const m of entry.setup.meshes ?? [])
        if (!record.meshes[m]) throw new RecordError('a setup names a mesh the record does not hold');
      this.setups.push(entry.setup);
    }
    else if (entry.warning !== undefined) record.warnings.push(entry.warning);
    else if (entry.end) record.end = entry.end;
    else if (entry.frames) return this.addFrames(entry.frames);
    else if (entry.events) return this.addEvents(entry.events);
    return null;
  }

  // An event, from its JSON line (version 2) or a packed block: a
  // creation names its setup, which came before it. A packed event gives
  // its debris's number, where a line gives only its name.
  addEvent(entry, debris = null) {
    const record = this.record;
    record.events.push(entry);
    if (entry.event === 'created') {
      const shared = Number.isInteger(entry.setup) ? this.setups[entry.setup] : undefined;
      if (!shared) throw new RecordError(`${entry.vessel} is created with a setup the record does not hold`);
      if (this.tracks.length >= (record.debris ?? Infinity))
        throw new RecordError(`the record creates more debris than the ${record.debris} it declares`);
      // Debris that share their kicks (packed, the same arrays) share a setup.
      const known = Array.isArray(entry.directions) ? this.setupsByKicks.get(entry.directions) : undefined;
      const setup = known?.shared === shared ? known.setup : {
        ...shared,
        thrusters: shared.thrusters.map((t, i) => ({ ...t, direction: entry.directions?.[i] ?? [0, 0, 0] })),
      };
      if (Array.isArray(entry.directions)) this.setupsByKicks.set(entry.directions, { shared, setup });
      const track = newTrack(this.tracks.length, entry.vessel, setup, entry.time);
      this.tracks.push(track);
      this.byName?.set(track.name, track);
    } else {
      const track = debris === null ? this.trackNamed(entry.vessel) : this.tracks[debris];
      if (!track) throw new RecordError(`an event names ${entry.vessel}, which the record does not set up`);
      if (entry.event === 'removed') track.exited = entry.time;
      if (entry.event === 'removal_requested') track.request ??= entry;
    }
  }

  // The track of that name. Events of version 2 name their debris, packed
  // ones number it: a record of a million packed events makes no map of
  // a million names.
  trackNamed(name) {
    if (!this.byName) this.byName = new Map(this.tracks.map((track) => [track.name, track]));
    return this.byName.get(name);
  }

  async addEvents(events) {
    if (events.first !== this.eventsRead) throw cutShort('events');
    const bytes = new Bytes(await inflate(bytesOf(events.deflate), 'deflate'), 'events');
    for (let e = 0; e < events.count; e++) {
      const event = decodeEvent(bytes, this.eventState, this.tracks);
      this.addEvent(event, this.eventState.debris);
    }
    if (!bytes.done) throw cutShort('events');
    this.eventsRead += events.count;
  }

  addHead(line) {
    let head;
    try {
      head = JSON.parse(line);
    } catch (error) {
      throw new RecordError(`the record is not JSON (${error.message})`);
    }
    if (head?.format !== RECORD_FORMAT) throw new RecordError('this is not a Hulkfall run record');
    if (!VERSIONS_READ.includes(head.version))
      throw new RecordError(
        `the record is of version ${head.version}; this page reads versions ${VERSIONS_READ.join(' and ')}`);
    requireFields(head, ['frame_rate', 'run'], '');
    this.record = { ...head.run, frame_rate: head.frame_rate, meshes: [], events: [], warnings: [], end: null };
    return null;
  }

  async addFrames(frames) {
    if (frames.first !== this.frameTimes.length) throw cutShort('frames');
    const bytes = new Bytes(await inflate(bytesOf(frames.deflate), 'deflate'), 'frames');
    for (let f = 0; f < frames.count; f++) decodeFrames(bytes, this.tracks, this.frameTimes);
    if (!bytes.done) throw cutShort('frames');
  }

  // What has been read so far, as a run to show; its record's end is null
  // until the end line came. The reader reads on unchanged.
  soFar() {
    if (!this.record) throw new RecordError('the record is empty');
    // (last set to null, not deleted: an object that loses a property is slower to read.)
    const tracks = this.tracks.map((track) => ({ ...track, last: null }));
    return { record: { ...this.record, events: this.record.events.slice() }, tracks,
      frames: packFrames(tracks), frameTimes: Float64Array.from(this.frameTimes) };
  }

  // The whole run, once every line is read; a record without its end, or
  // naming what it does not hold, is a RecordError. The reader hands its
  // tracks over, read no further: a big run is not held twice.
  finish() {
    if (!this.record) throw new RecordError('the record is not JSON (it is empty)');
    if (!this.record.end) throw new RecordError('the record has no end: the run that wrote it did not finish');
    for (const track of this.tracks) track.last = null;
    const run = { record: this.record, tracks: this.tracks, frames: packFrames(this.tracks),
      frameTimes: Float64Array.from(this.frameTimes) };
    this.tracks = [];
    this.byName = null;
    return run;
  }
}

// A whole record's text, read.
export async function readRecord(text) {
  const reader = new RecordReader();
  await reader.add(text.split('\n'));
  return reader.finish();
}

// Every track's frames end to end in two arrays, each track's times and
// values a view of its part, and where each track's part is, by its
// number: a scene of a million debris goes through arrays, not a million
// objects, at every frame.
function packFrames(tracks) {
  let frameCount = 0, valueCount = 0;
  for (const track of tracks) {
    frameCount += track.times.length;
    valueCount += track.values.length;
  }
  const frames = {
    times: new Float64Array(frameCount), values: new Float32Array(valueCount),
    first: new Uint32Array(tracks.length), count: new Uint32Array(tracks.length),
    firstValue: new Uint32Array(tracks.length), stride: new Uint32Array(tracks.length),
  };
  let f = 0, v = 0;
  tracks.forEach((track, i) => {
    const count = track.times.length, values = track.values.length;
    frames.times.set(track.times, f);
    frames.values.set(track.values, v);
    frames.first[i] = f;
    frames.count[i] = count;
    frames.firstValue[i] = v;
    frames.stride[i] = track.stride;
    track.times = frames.times.subarray(f, f + count);
    track.values = frames.values.subarray(v, v + values);
    f += count;
    v += values;
  });
  return frames;
}

// Of `count` times from `first`, the last at or before t, counted from
// first; null before the first.
function frameIn(times, first, count, t) {
  let low = 0, high = count - 1, found = null;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (times[first + middle] <= t) { found = middle; low = middle + 1; } else high = middle - 1;
  }
  return found;
}

// The last frame of the track at or before time t; null before the first.
export function frameAt(track, t) {
  return frameIn(track.times, 0, track.times.length, t);
}

// The time up to which the debris lives: its ovcExit's, or no bound while it lives.
export function liveUntil(track) {
  return track.exited ?? Infinity;
}

export function isLive(track, t) {
  return t >= track.created && t < liveUntil(track) && track.times.length > 0;
}

// The first `n` values of a frame at time t, between the frames around
// it, into out from `at`, of one track's frames: `count` times from
// `first`, their values from `firstValue`, `stride` values to a frame.
// Returns the frame at or before t (the first, before it).
function valuesBetween(times, values, first, count, firstValue, stride, t, n, out, at) {
  const f = frameIn(times, first, count, t) ?? 0;
  const next = Math.min(f + 1, count - 1);
  const span = times[first + next] - times[first + f];
  const w = span > 0 ? Math.min(Math.max((t - times[first + f]) / span, 0), 1) : 0;
  const a = firstValue + f * stride, b = firstValue + next * stride;
  for (let k = 0; k < n; k++) out[at + k] = values[a + k] + (values[b + k] - values[a + k]) * w;
  return f;
}

// Where the debris numbered i in `frames` (a run's, as read) is at time t,
// into out at `at` (x, y, z). It must have frames.
export function positionAt(frames, i, t, out, at) {
  valuesBetween(frames.times, frames.values, frames.first[i], frames.count[i], frames.firstValue[i],
    frames.stride[i], t, 3, out, at);
}

// Position and velocity at time t, between the frames around it.
export function stateAt(track, t) {
  const motion = new Array(6);
  const frame = valuesBetween(track.times, track.values, 0, track.times.length, 0, track.stride, t, 6, motion, 0);
  return { position: motion.slice(0, 3), velocity: motion.slice(3), frame };
}

// Thruster level and tank mass as of the frame at or before t.
export function thrusterLevel(track, frame, thruster) {
  return frame === null ? 0 : track.values[frame * track.stride + 6 + thruster];
}
export function tankMass(track, frame, tank) {
  const thrusters = track.setup.thrusters.length;
  return frame === null ? 0 : track.values[frame * track.stride + 6 + thrusters + tank];
}
