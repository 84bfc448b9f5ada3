// Placed before emscripten's loader of hulkfall-sim (--pre-js). The
// program's standard output and error are byte streams, not a terminal's
// lines: the record passes through exactly, however long its lines, and
// the program, seeing no terminal, draws no progress line. Whoever starts
// the program may give Module.writeOut(bytes) and Module.writeErr(bytes),
// each called with one or more whole lines and, at exit, what is left;
// under Node.js they default to the process's own streams, and the process
// ends once they are written, not at once. (Written for emscripten's
// optimizer, which reads no syntax newer than ES2019.)
(function () {
  const lines = (write) => {
    let pending = new Uint8Array(0);
    return {
      // Takes what the program wrote, whole writes at a time.
      put(bytes) {
        const last = bytes.lastIndexOf(10);
        if (last < 0) {
          pending = joined(pending, bytes);
          return;
        }
        write(joined(pending, bytes.subarray(0, last + 1)));
        pending = bytes.slice(last + 1);
      },
      end() {
        if (pending.length) write(pending);
        pending = new Uint8Array(0);
      },
    };
  };
  const joined = (a, b) => {
    if (!a.length) return b.slice();
    const both = new Uint8Array(a.length + b.length);
    both.set(a);
    both.set(b, a.length);
    return both;
  };
  const out = lines(Module.writeOut || ((bytes) => process.stdout.write(bytes)));
  const err = lines(Module.writeErr || ((bytes) => process.stderr.write(bytes)));
  // Devices that take each write whole, in place of the terminal that
  // emscripten gives file descriptors 1 and 2 and feeds a byte at a time.
  const device = (number, stream) => {
    const id = FS.makedev(64, number);
    FS.registerDevice(id, {
      write: (opened, buffer, offset, length) => {
        stream.put(buffer.subarray(offset, offset + length));
        return length;
      },
    });
    const path = '/dev/hulkfall-' + number;
    FS.mkdev(path, id);
    return path;
  };
  Module.preRun = [].concat(Module.preRun || [], () => {
    FS.init();
    const paths = [device(1, out), device(2, err)];
    for (let fd = 1; fd <= 2; fd++) {
      FS.close(FS.getStream(fd));
      FS.open(paths[fd - 1], 'w');  // takes the lowest free descriptor: fd
    }
  });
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
