// hulkfall-sim in WebAssembly under Node.js, run whole: its record, packed
// in stored blocks where no zlib is packaged, reads in the replay viewer's
// own reader; it refuses bad options with the command line's exit code;
// it names the module linked into it.
// HULKFALL_WASM_SIM names the program's loader (hulkfall-sim.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readRecord } from '../viewer/src/record.js';

const program = process.env.HULKFALL_WASM_SIM;
if (!program) throw new Error('set HULKFALL_WASM_SIM');
const run = (...args) =>
  spawnSync(process.execPath, ['--no-experimental-fetch', program, ...args], { encoding: 'utf8', maxBuffer: 1 << 30 });

test('the record reads in the viewer, frames and all, across many stored blocks', async () => {
  const ran = run('--seed', '4', '-n', '2000', '--height', '30', '--spacing-ms', '0', '--record', '-');
  assert.equal(ran.status, 0, ran.stderr);
  const blocks = ran.stdout.split('\n').filter((line) => line.startsWith('{"frames"'));
  // Several frame blocks, some of them more than two stored blocks hold
  // (in base64, a third longer).
  assert.ok(blocks.length > 1, `frame blocks: ${blocks.length}`);
  assert.ok(blocks.some((line) => line.length > (2 * 65535 * 4) / 3), 'no block spans stored blocks');
  const { record, tracks, frameTimes } = await readRecord(ran.stdout);
  assert.equal(tracks.length, 2000);
  assert.equal(record.end.reason, 'all_removed');
  assert.ok(Math.abs(frameTimes.at(-1) - record.end.time) < 1 / 30 + 1e-9, `last frame ${frameTimes.at(-1)}`);
});

test('bad options are refused before anything runs, with exit code 2', () => {
  const cases = [
    [['--debris', '2000000'], "--debris: '2000000' is not within [0, 1000000]"],
    [['--step', 'abc'], "--step: 'abc' is not a number"],
    [['--bogus'], "not an option: '--bogus'"],
  ];
  for (const [args, words] of cases) {
    const ran = run(...args);
    assert.equal(ran.status, 2, args.join(' '));
    assert.equal(ran.stderr.trim(), `hulkfall-sim: ${words} (see --help)`);
    assert.equal(ran.stdout, '');
  }
});

test('the module linked in answers with its date and version', () => {
  const ran = run('--version');
  assert.equal(ran.status, 0, ran.stderr);
  assert.match(ran.stdout, /^module \/Modules\/Hulkfall\.wasm: date "Jan {2}4 2013", version 20111029$/m);
});
