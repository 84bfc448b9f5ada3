// Ordering a crowd's nearest few: the same as a whole sort would give.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { orderNearest, nearestPerCell } from '../src/nearest.js';

// A fixed sequence of keys in [0, 1) from a seed (not 0); `distinct` of them at most.
function keysOf(count, distinct, seed) {
  const keys = new Float64Array(count);
  let x = seed >>> 0;
  for (let i = 0; i < count; i++) {
    // xorshift32: no value comes twice in a run of fewer than 2^32.
    x = (x ^ (x << 13)) >>> 0;
    x = (x ^ (x >>> 17)) >>> 0;
    x = (x ^ (x << 5)) >>> 0;
    keys[i] = Math.floor((x / 2 ** 32) * distinct) / distinct;
  }
  return keys;
}

const cases = [
  { name: 'a few of many', count: 10000, distinct: 1e9, from: 0, wanted: 50 },
  { name: 'all of them', count: 3000, distinct: 1e9, from: 0, wanted: 3000 },
  { name: 'more than there are', count: 100, distinct: 1e9, from: 0, wanted: 500 },
  { name: 'one', count: 1000, distinct: 1e9, from: 0, wanted: 1 },
  { name: 'many equal keys', count: 5000, distinct: 3, from: 0, wanted: 2600 },
  { name: 'all keys equal', count: 2000, distinct: 1, from: 0, wanted: 700 },
  { name: 'the next ones after those ordered', count: 5000, distinct: 1e9, from: 1200, wanted: 300 },
  { name: 'none left', count: 40, distinct: 1e9, from: 40, wanted: 10 },
];

for (const { name, count, distinct, from, wanted } of cases)
  test(`nearest first: ${name}`, () => {
    const keys = keysOf(count, distinct, 7 + count);
    // The indexes in a shuffled order; keys are read through them.
    const order = Uint32Array.from({ length: count }, (_, i) => (i * 7919) % count);
    if (count % 7919 === 0) throw new Error('the shuffle is no permutation of this count');
    const sorted = [...order].map((i) => keys[i]).sort((a, b) => a - b);
    // Before `from`, as an earlier call left it: the smallest, in order.
    const before = [...order].sort((a, b) => keys[a] - keys[b]).slice(0, from);
    const rest = [...order].filter((i) => !before.includes(i));
    order.set([...before, ...rest]);
    const end = orderNearest(order, from, count, keys, wanted);
    assert.equal(end, Math.min(from + wanted, count));
    assert.deepEqual([...order.subarray(0, end)].map((i) => keys[i]), sorted.slice(0, end));
    // Every index is still there once, and none after the end is nearer.
    assert.deepEqual([...order].sort((a, b) => a - b), Array.from({ length: count }, (_, i) => i));
    for (const i of order.subarray(end)) assert.ok(keys[i] >= sorted[end - 1]);
  });

// Going through all of them nearest first, keeping each that passes: what
// the meshes of a crowd were, before the slots.
function keptOneByOne({ count, keys, cellOf, farthest, layers, budget }) {
  const inCell = new Map(), kept = [];
  for (const i of Array.from({ length: count }, (_, i) => i).sort((a, b) => keys[a] - keys[b])) {
    if (kept.length === budget) break;
    if (keys[i] > farthest(i)) continue;
    if (cellOf[i] >= 0) {
      if ((inCell.get(cellOf[i]) ?? 0) === layers) continue;
      inCell.set(cellOf[i], (inCell.get(cellOf[i]) ?? 0) + 1);
    }
    kept.push(i);
  }
  return kept;
}

const crowds = [
  { name: 'a heap on a few cells', count: 20000, cells: 12, offCanvas: 0, layers: 2, budget: 2000, far: 0.9 },
  { name: 'spread over many cells, the budget reached', count: 20000, cells: 50000, offCanvas: 0.1, layers: 2, budget: 2000, far: 2 },
  { name: 'three layers, half off the canvas', count: 5000, cells: 300, offCanvas: 0.5, layers: 3, budget: 400, far: 2 },
  { name: 'each its own limit', count: 5000, cells: 100, offCanvas: 0.2, layers: 2, budget: 2000, far: 'own' },
  { name: 'none near enough', count: 1000, cells: 10, offCanvas: 0.2, layers: 2, budget: 2000, far: -1 },
];

for (const { name, count, cells, offCanvas, layers, budget, far } of crowds)
  test(`the meshes that may show: ${name}`, () => {
    const keys = keysOf(count, 1e12, 3 + count);
    const where = keysOf(count, 1e9, 11 + count);
    const cellOf = Int32Array.from(where, (w) => (w < offCanvas ? -1 : Math.floor(((w - offCanvas) / (1 - offCanvas)) * cells)));
    const limits = keysOf(count, 1e9, 5 + count);
    const farthest = far === 'own' ? (i) => limits[i] : () => far;
    const order = Uint32Array.from({ length: count }, (_, i) => (i * 7919) % count);
    const kept = new Uint32Array(count);
    const n = nearestPerCell({ order, length: count, keys, cellOf, farthest, layers, budget,
      slots: new Int32Array(cells * layers), kept });
    const expected = keptOneByOne({ count, keys, cellOf, farthest, layers, budget });
    assert.deepEqual([...kept.subarray(0, n)], expected);
    if (far === 0.9) assert.ok(expected.length < cells * layers + 1, 'the heap keeps a few of each cell');
  });
