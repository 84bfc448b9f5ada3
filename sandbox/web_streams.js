// Placed before emscripten's loader of hulkfall-sim (--pre-js). The
// program's standard output and error are byte streams, not a terminal's
// lines: the record passes through exactly, however long its lines, and
// the program, seeing no terminal, draws no progress line. Whoever starts
// the program may give Module.writeOut(bytes) and Module.writeErr(bytes),
// each called with whole lines and, at exit, what is left; under Node.js
// they default to the process's own streams, and the process ends once
// they are written, not at once. (Written for emscripten's optimizer,
// which reads no syntax newer than ES2019.)
(function () {
  const lines = (write) => {
    let pending = [];
    return {
      put(byte) {
        if (byte === null) return;  // a flush asked for: lines go whole anyway
        pending.push(byte);
        if (byte === 10) this.end();
      },
      end() {
        if (pending.length) write(new Uint8Array(pending));
        pending = [];
      },
    };
  };
  const out = lines(Module.writeOut || ((bytes) => process.stdout.write(bytes)));
  const err = lines(Module.writeErr || ((bytes) => process.stderr.write(bytes)));
  Module.preRun = [].concat(Module.preRun || [], () => FS.init(null, (byte) => out.put(byte), (byte) => err.put(byte)));
  const onExit = Module.onExit;
  Module.onExit = (code) => {
    out.end();
    err.end();
    if (onExit) onExit(code);
  };
  if (typeof process === 'object' && process.versions && typeof process.versions.node === 'string') {
    Module.quit = (status, toThrow) => {
      process.exitCode = status;
      throw toThrow;
    };
  }
})();
