// Runs hulkfall-sim's WebAssembly program, which the page carries, in a
// worker: the same program as on the command line, with the module and the
// host linked in, given the command line's options. Each run is a fresh
// worker and so a fresh module, as each sandbox run loads the module anew.
// The run writes its record to standard output; its lines come back as
// they are written, in batches.
import { PAGE_IDS } from './page_ids.js';
import { pageBytes } from './record.js';

// The worker's whole code, started from a blob: the page is one file and
// may be opened from disk, where no worker script can be fetched. It hands
// the output's bytes on as they are (whole lines, every 64 KiB or so), and
// the page reads them while the program steps on.
function workerMain() {
  self.onmessage = ({ data }) => {
    let chunks = [], held = 0;
    const flush = () => {
      if (!chunks.length) return;
      self.postMessage({ out: chunks }, chunks.map((chunk) => chunk.buffer));
      chunks = [];
      held = 0;
    };
    let started = 0;
    self.Module = {
      arguments: data.args,
      wasmBinary: data.program,
      // Each call brings whole lines (the bytes are the worker's own copy).
      writeOut: (bytes) => {
        chunks.push(bytes);
        held += bytes.length;
        if (held >= 65536) flush();
      },
      writeErr: (bytes) => {
        flush();
        self.postMessage({ error: new TextDecoder().decode(bytes) });
      },
      preRun: [() => { started = performance.now(); }],
      onExit: (code) => { flush(); self.postMessage({ exit: code, milliseconds: performance.now() - started }); },
      onAbort: (what) => { flush(); self.postMessage({ abort: String(what) }); },
    };
    // The loader comes as a script of the page's own (a blob), which the
    // page's Content-Security-Policy lets a worker load; eval it would not.
    importScripts(data.loaderUrl);
  };
}
const workerSource = `(${workerMain})()`;

// The program and its loader, unpacked once; null when the page has none
// (written by a build without emscripten).
export async function pageProgram(document) {
  const program = document.getElementById(PAGE_IDS.program);
  const loader = document.getElementById(PAGE_IDS.programLoader);
  if (!program || !loader) return null;
  const [programBytes, loaderBytes] =
    await Promise.all([pageBytes(program.textContent), pageBytes(loader.textContent)]);
  return { program: programBytes, loader: new TextDecoder().decode(loaderBytes) };
}

// The page's tests hold a run's messages and hand them on one at a time,
// so that what they check follows the program's output in order, whatever
// the machine's speed: a held run has not ended for the page until its
// end is handed on, or Stop is pressed. Nothing else holds a run.
export const runGate = {
  holding: false,
  queued: [],  // the held messages of the current run, oldest first
  deliver: null,
  // Hands on held messages up to and including the next `batches` batches
  // of lines; the program's end stays held. The number of batches handed on.
  pass(batches) {
    let handed = 0;
    while (handed < batches && this.queued.length && this.queued[0].exit === undefined
      && this.queued[0].abort === undefined) {
      const message = this.queued.shift();
      if (message.out) handed++;
      this.deliver?.(message);
    }
    return handed;
  },
};

// Starts a run with these options. Calls onLines(lines) as lines come,
// then once onDone({ code, errors, milliseconds }) or, when the program
// trapped or aborted, onDone({ failure }). Returns a stop function, which
// takes the words the failure is told in ("stopped" by default).
export function startRun({ program, loader }, args, { onLines, onDone }) {
  const url = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
  const worker = new Worker(url);
  URL.revokeObjectURL(url);
  const loaderUrl = URL.createObjectURL(new Blob([loader], { type: 'text/javascript' }));
  const errors = [];
  const text = new TextDecoder();
  let over = false;
  const finish = (result) => {
    if (over) return;
    over = true;
    worker.terminate();
    URL.revokeObjectURL(loaderUrl);
    onDone({ errors, ...result });
  };
  const deliver = (data) => {
    if (over) return;
    if (data.out) onLines(data.out.flatMap((bytes) => text.decode(bytes).replace(/\n$/, '').split('\n')));
    else if (data.error !== undefined) errors.push(...data.error.replace(/\n$/, '').split('\n'));
    else if (data.exit !== undefined) finish({ code: data.exit, milliseconds: data.milliseconds });
    else if (data.abort !== undefined) finish({ failure: `the program stopped (${data.abort})` });
  };
  runGate.queued = [];
  runGate.deliver = deliver;
  worker.onmessage = ({ data }) => {
    if (runGate.holding) runGate.queued.push(data);
    else deliver(data);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    finish({ failure: `the program stopped (${event.message})` });
  };
  // A copy: the page keeps its own bytes for the next run.
  worker.postMessage({ program: program.slice(0), loaderUrl, args });
  return (why = 'stopped') => finish({ failure: why });
}
