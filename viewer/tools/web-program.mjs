// Packs hulkfall-sim's WebAssembly program and its loader into the two
// elements the sandbox inlines in each replay page: each file gzipped, in
// base64, which nothing in can end a script element.
// Usage: node web-program.mjs LOADER.js PROGRAM.wasm OUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { PAGE_IDS } from '../src/page_ids.js';

const [loader, program, out] = process.argv.slice(2);
const element = (id, file) =>
  `<script type="application/octet-stream" id="${id}" data-encoding="gzip base64">` +
  gzipSync(readFileSync(file), { level: 9 }).toString('base64') + '</script>\n';
writeFileSync(out, element(PAGE_IDS.program, program) + element(PAGE_IDS.programLoader, loader));
