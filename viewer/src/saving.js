// "Save": the run shown as a page of its own, like the one hulkfall-sim
// writes: the record's lines gzipped in base64, then this page's other
// elements as they are (the options, the program, the viewer), so that the
// saved page replays the run and runs scenarios too.
const CARRIED = ['hulkfall-options', 'hulkfall-program', 'hulkfall-program-loader', 'hulkfall-viewer'];

async function gzipBase64(text) {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('gzip'));
  const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export async function savedPage(document, recordText) {
  // The head as written, without the style the viewer adds when it starts.
  const head = document.head.cloneNode(true);
  for (const style of head.querySelectorAll('style')) style.remove();
  const elements = CARRIED.map((id) => document.getElementById(id)?.outerHTML).filter(Boolean);
  return '<!DOCTYPE html>\n<html lang="en">\n' + head.outerHTML + '\n<body>\n' +
    '<script type="application/octet-stream" id="hulkfall-record" data-encoding="gzip base64">' +
    (await gzipBase64(recordText)) + '</script>\n' + elements.join('\n') + '\n</body>\n</html>\n';
}
