// The ids of the replay page's elements, as hulkfall-sim writes the page
// (its page/page_ids.h declares the same ids; a test holds the two equal).
export const PAGE_IDS = Object.freeze({
  record: 'hulkfall-record', // the run's record, gzip in base64
  options: 'hulkfall-options', // the scenario panel's options, JSON
  program: 'hulkfall-program', // the WebAssembly program, gzip in base64
  programLoader: 'hulkfall-program-loader', // its loader, likewise
  viewer: 'hulkfall-viewer', // the viewer's script
});
