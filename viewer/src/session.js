// What lasts from one run shown to the next: the options table, the
// panel's values, the program, the run under way, and the view.
export const session = {
  table: [],
  values: {},         // the panel's fields
  shownValues: null,  // the values of the run shown, when the panel ran it
  program: null,
  stopRun: null,
  liveRun: null,      // the run under way or last run: { reader, read() } (the tests' view of it)
  status: '',         // the panel's status line, which outlives the panel
  close: null,        // takes the run shown off the page
  showing: Promise.resolve(),  // shows follow one another
  speedExponent: 0,
  addressHeld: false, // a link's run not yet shown: the address stays as the link wrote it
  lastRun: null,
  panel: null,
  view: null,         // the run shown
};

export function setStatus(text) {
  session.status = text;
  session.panel.status(text);
}

// Where the view is, to be kept across a show; null with none shown.
export function viewState() {
  return session.view?.state() ?? null;
}
