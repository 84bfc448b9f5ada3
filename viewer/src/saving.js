// "Save": the run shown as a page of its own. The page is the one
// hulkfall-sim wrote, element for element: its head as written (without the
// style the viewer adds when it starts), then each of its elements
// (page_ids.js) in their order, as they are (the options, the program, the
// viewer), but for the record, which holds the run shown. So the saved page
// replays the run, and runs scenarios too.
import { PAGE_IDS } from './page_ids.js';

async function gzipBase64(text) {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('gzip'));
  const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export async function savedPage(document, recordText) {
  const head = document.head.cloneNode(true);
  for (const style of head.querySelectorAll('style')) style.remove();
  const html = document.documentElement.cloneNode(false);
  const body = document.body.cloneNode(false);
  html.append('\n', head, '\n', body, '\n');
  const ids = new Set(Object.values(PAGE_IDS));
  for (const element of document.body.children) {
    if (!ids.has(element.id)) continue;
    const copy = element.cloneNode(element.id !== PAGE_IDS.record);
    if (element.id === PAGE_IDS.record) copy.textContent = await gzipBase64(recordText);
    body.append('\n', copy);
  }
  body.append('\n');
  return '<!DOCTYPE html>\n' + html.outerHTML + '\n';
}
