// The page's look, injected at start so that the page stays one file.
export const pageStyle = `
  html, body { margin: 0; height: 100%; background: #10141a; color: #d8dee6;
    font: 13px/1.4 system-ui, sans-serif; }
  #app { display: grid; height: 100vh; grid-template-columns: minmax(0, 1fr) minmax(260px, 340px);
    grid-template-rows: minmax(0, 1fr) auto minmax(0, 1.25fr); grid-template-areas: "scene side" "timeline side" "charts side"; }
  #scene { grid-area: scene; position: relative; min-height: 200px; }
  #scene canvas { width: 100%; height: 100%; display: block; }
  #overlay { position: absolute; left: 8px; top: 6px; pointer-events: none; opacity: 0.8; }
  #side { grid-area: side; overflow-y: auto; overflow-x: hidden; border-left: 1px solid #2a323c; padding: 8px;
    min-width: 0; overflow-wrap: anywhere; }
  #pick { width: 100%; box-sizing: border-box; background: #1f2730; color: inherit; border: 1px solid #3a4450;
    border-radius: 3px; padding: 2px 4px; }
  #timeline { grid-area: timeline; display: flex; flex-wrap: wrap; gap: 4px 8px; align-items: center; padding: 6px 8px;
    border-top: 1px solid #2a323c; min-width: 0; }
  #timeline input[type=range]#scrubber { flex: 1 1 160px; min-width: 120px; }
  #layers { display: flex; flex-wrap: wrap; gap: 0 8px; color: #9fb3c8; }
  #clocks { display: flex; flex-direction: column; min-width: 90px; line-height: 1.15; }
  #clock { font-variant-numeric: tabular-nums; }
  #module-clock { font-variant-numeric: tabular-nums; font-size: 11px; opacity: 0.75; white-space: nowrap; }
  #charts { grid-area: charts; display: flex; gap: 8px; padding: 4px 8px; min-width: 0; min-height: 0; overflow: hidden; }
  #charts .uplot { cursor: zoom-in; overflow: hidden; flex: 0 0 auto; }
  #charts.alone .uplot { cursor: zoom-out; }
  #charts .time-line { position: absolute; top: 0; bottom: 0; left: -1px; width: 2px; background: #ffd24a; pointer-events: none; will-change: transform; }
  h2 { font-size: 13px; margin: 10px 0 4px; color: #9fb3c8; }
  #events { list-style: none; margin: 0; padding: 0; max-height: 30vh; overflow: auto; }
  #events li { padding: 2px 4px; cursor: pointer; border-radius: 3px; }
  #events li:hover { background: #1f2730; }
  #events li.past { color: #8894a0; }
  #events li.removal { color: #ffb07a; }
  #events li.past.removal { color: #b08060; }
  #events li.note { color: #9fb3c8; font-style: italic; cursor: default; }
  table { border-collapse: collapse; width: 100%; table-layout: fixed; }
  td { overflow-wrap: anywhere; }
  td { padding: 1px 4px; vertical-align: top; }
  td:first-child { color: #9fb3c8; width: 110px; }
  select, button { background: #1f2730; color: inherit; border: 1px solid #3a4450; border-radius: 3px; }
  .warning { color: #ffcf66; }
  #scenario { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)); gap: 2px 8px; }
  #scenario label { display: flex; flex-direction: column; color: #9fb3c8; font-size: 12px; }
  #scenario input[type=text] { background: #1f2730; color: #d8dee6; border: 1px solid #3a4450; border-radius: 3px;
    padding: 1px 4px; min-width: 0; }
  #scenario input.invalid { border-color: #ff8a7a; }
  #scenario .buttons { grid-column: 1 / -1; display: flex; gap: 6px; margin-top: 4px; }
  #run-status, .refusal.stopped { color: #9fb3c8; margin: 4px 0; }
  .refusal { color: #ff8a7a; margin: 4px 0; }
  #failure { padding: 24px; font-size: 16px; }
  #failure strong { color: #ff8a7a; }
  .u-title { font-size: 12px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  .u-legend { font-size: 11px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; display: block;
    max-height: 1.5em; }
  .u-legend tr { display: inline; }
`;
