// Reading the run record hulkfall-sim writes: checks its format and
// version, unpacks its frames, and gives each debris its own track.

export const RECORD_FORMAT = 'hulkfall-run-record';
export const RECORD_VERSION = 1;

// What is wrong with a record, in words for the person who opened the page.
export class RecordError extends Error {}

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// Packed arrays are little-endian whatever the machine that reads them.
function unpack(base64, size, read, Type) {
  const bytes = bytesOf(base64 ?? '');
  if (bytes.length % size !== 0) throw new RecordError('a packed array of the record is cut short');
  const view = new DataView(bytes.buffer);
  const values = new Type(bytes.length / size);
  for (let i = 0; i < values.length; i++) values[i] = read.call(view, i * size, true);
  return values;
}
export const float32s = (b) => unpack(b, 4, DataView.prototype.getFloat32, Float32Array);
export const float64s = (b) => unpack(b, 8, DataView.prototype.getFloat64, Float64Array);
export const uint32s = (b) => unpack(b, 4, DataView.prototype.getUint32, Uint32Array);

function requireFields(object, fields, where) {
  for (const field of fields)
    if (object?.[field] === undefined) throw new RecordError(`the record has no ${where}${field}`);
}

// The record and a track per debris: frame times, positions, velocities,
// thruster levels and tank masses, and when the debris was created and when
// its ovcExit ran (Infinity while it lives).
export function readRecord(text) {
  let record;
  try {
    record = JSON.parse(text);
  } catch (error) {
    throw new RecordError(`the record is not JSON (${error.message})`);
  }
  if (record?.format !== RECORD_FORMAT)
    throw new RecordError('this is not a Hulkfall run record');
  if (record.version !== RECORD_VERSION)
    throw new RecordError(
      `the record is of version ${record.version}; this page reads version ${RECORD_VERSION}`);
  requireFields(record, ['debris', 'meshes', 'events', 'frames', 'end', 'frame_rate'], '');
  requireFields(record.frames, ['count', 'time', 'first', 'debris', 'values'], 'frames.');

  const tracks = record.debris.map((d, index) => ({
    index,
    name: d.name,
    setup: d,
    stride: 6 + d.thrusters.length + d.tanks.length,
    created: Infinity,
    exited: Infinity,
    times: [],
    values: [],
  }));
  const byName = new Map(tracks.map((t) => [t.name, t]));
  for (const event of record.events) {
    const track = byName.get(event.vessel);
    if (!track) throw new RecordError(`an event names ${event.vessel}, which the record does not set up`);
    if (event.event === 'created') track.created = event.time;
    if (event.event === 'removed') track.exited = event.time;
  }

  const times = float64s(record.frames.time);
  const first = uint32s(record.frames.first);
  const sampleDebris = uint32s(record.frames.debris);
  const values = float32s(record.frames.values);
  if (times.length !== record.frames.count || first.length !== times.length + 1 ||
      first[first.length - 1] !== sampleDebris.length)
    throw new RecordError("the record's frames do not add up");
  let offset = 0;
  for (let f = 0; f < times.length; f++)
    for (let s = first[f]; s < first[f + 1]; s++) {
      const track = tracks[sampleDebris[s]];
      if (!track || offset + track.stride > values.length)
        throw new RecordError("the record's frames do not add up");
      track.times.push(times[f]);
      track.values.push(...values.subarray(offset, offset + track.stride));
      offset += track.stride;
    }
  if (offset !== values.length) throw new RecordError("the record's frames do not add up");
  for (const track of tracks) {
    track.times = Float64Array.from(track.times);
    track.values = Float32Array.from(track.values);
  }
  return { record, tracks, frameTimes: times };
}

// The last frame of the track at or before time t; -1 before the first.
export function frameAt(track, t) {
  let low = 0, high = track.times.length - 1, found = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (track.times[middle] <= t) { found = middle; low = middle + 1; } else high = middle - 1;
  }
  return found;
}

export function isLive(track, t) {
  return t >= track.created && t < track.exited && track.times.length > 0;
}

// Position and velocity at time t, between the frames around it.
export function stateAt(track, t) {
  const f = Math.max(frameAt(track, t), 0);
  const next = Math.min(f + 1, track.times.length - 1);
  const span = track.times[next] - track.times[f];
  const w = span > 0 ? Math.min(Math.max((t - track.times[f]) / span, 0), 1) : 0;
  const a = f * track.stride, b = next * track.stride, v = track.values;
  const mix = (i) => v[a + i] + (v[b + i] - v[a + i]) * w;
  return { position: [mix(0), mix(1), mix(2)], velocity: [mix(3), mix(4), mix(5)], frame: f };
}

// Thruster level and tank mass as of the frame at or before t.
export function thrusterLevel(track, frame, thruster) {
  return frame < 0 ? 0 : track.values[frame * track.stride + 6 + thruster];
}
export function tankMass(track, frame, tank) {
  const thrusters = track.setup.thrusters.length;
  return frame < 0 ? 0 : track.values[frame * track.stride + 6 + thrusters + tank];
}
