// The web node's page: a name, then the door in an 80 x 25 terminal over a WebSocket to the
// web node (which runs the door on it), and the top ten from the score file.
'use strict';

// The PC's sixteen text colours, in the order of the ANSI colour numbers.
const PC_THEME = {
  background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
};
const PALETTE = [
  PC_THEME.black, PC_THEME.red, PC_THEME.green, PC_THEME.yellow,
  PC_THEME.blue, PC_THEME.magenta, PC_THEME.cyan, PC_THEME.white,
  PC_THEME.brightBlack, PC_THEME.brightRed, PC_THEME.brightGreen, PC_THEME.brightYellow,
  PC_THEME.brightBlue, PC_THEME.brightMagenta, PC_THEME.brightCyan, PC_THEME.brightWhite,
];
const COLUMNS = 80;
const ROWS = 25;
const NAME_LIMIT = 25;

const page = {
  start: document.getElementById('start'),
  form: document.getElementById('name-form'),
  name: document.getElementById('name'),
  problem: document.getElementById('name-problem'),
  game: document.getElementById('game'),
  terminal: document.getElementById('terminal'),
  closed: document.getElementById('closed'),
  again: document.getElementById('again'),
  topBody: document.querySelector('#top-ten tbody'),
  topEmpty: document.getElementById('top-empty'),
};

// The address of the web node: the page's own, as a WebSocket.
function nodeAddress(query) {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const path = location.pathname.replace(/[^/]*$/, '');
  return `${scheme}//${location.host}${path}?${query}`;
}

// The telnet service's rule, told on the page before connecting: blanks around the name go,
// then at most 25 characters and no control characters. The web node judges it again.
function nameProblem(name) {
  if ([...name].length > NAME_LIMIT) return `At most ${NAME_LIMIT} characters, please.`;
  if (/[\u0000-\u001f\u007f-\u009f]/.test(name)) return 'No control characters, please.';
  return '';
}

// ---- the terminal ----

let terminal = null;
let socket = null;

function makeTerminal() {
  const term = new Terminal({
    cols: COLUMNS,
    rows: ROWS,
    theme: PC_THEME,
    // The door sends bright colours as bold, the way the PC's attribute byte has them.
    drawBoldTextInBrightColors: true,
    fontWeightBold: 'normal',
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    customGlyphs: true,
    scrollback: 0,
    cursorBlink: false,
    allowProposedApi: true,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(page.terminal);
  // The renderer that draws box and block characters with the terminal's own glyphs, so the
  // door's frames join up; the plain renderer (font glyphs) stays where WebGL is missing.
  try {
    const webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(() => webgl.dispose());
    term.loadAddon(webgl);
  } catch (e) {
    console.info('WebGL renderer unavailable, font glyphs used:', e.message);
  }
  fitFont(term, fit);
  window.addEventListener('resize', () => fitFont(term, fit));
  showBlinking(term);
  return term;
}

// The largest font with which 80 x 25 cells fit the terminal's box.
function fitFont(term, fit) {
  let low = 6, high = 40;
  while (low < high) {
    const size = Math.ceil((low + high) / 2);
    term.options.fontSize = size;
    const proposed = fit.proposeDimensions();
    if (proposed && proposed.cols >= COLUMNS && proposed.rows >= ROWS) low = size; else high = size - 1;
  }
  term.options.fontSize = low;
  term.resize(COLUMNS, ROWS);
}

function cellBackground(cell) {
  if (cell.isBgPalette()) return PALETTE[cell.getBgColor()] || PC_THEME.background;
  if (cell.isBgRGB()) return '#' + cell.getBgColor().toString(16).padStart(6, '0');
  return PC_THEME.background;
}

// The terminal keeps the blink attribute but does not show it: each run of blinking cells
// gets a cover in its background colour that the style sheet shows every other half second.
function showBlinking(term) {
  let covers = [];
  let pending = false;
  const redraw = () => {
    pending = false;
    for (const cover of covers) cover.dispose();
    covers = [];
    const buffer = term.buffer.active;
    const cell = buffer.getNullCell();
    for (let y = 0; y < term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      if (!line) continue;
      for (let x = 0; x < term.cols;) {
        if (!line.getCell(x, cell) || !cell.isBlink()) { ++x; continue; }
        const colour = cellBackground(cell);
        const start = x;
        while (x < term.cols && line.getCell(x, cell) && cell.isBlink() && cellBackground(cell) === colour) ++x;
        const marker = term.registerMarker(buffer.viewportY + y - (buffer.baseY + buffer.cursorY));
        const cover = marker && term.registerDecoration({ marker, x: start, width: x - start });
        if (!cover) { if (marker) marker.dispose(); continue; }
        cover.onRender((element) => {
          element.classList.add('tilehunt-blink');
          element.style.backgroundColor = colour;
        });
        covers.push({ dispose: () => { cover.dispose(); marker.dispose(); } });
      }
    }
  };
  term.onWriteParsed(() => {
    if (!pending) { pending = true; requestAnimationFrame(redraw); }
  });
}

// ---- the call ----

function play(name) {
  page.start.hidden = true;
  page.game.hidden = false;
  page.closed.hidden = true;
  if (!terminal) terminal = makeTerminal();
  terminal.reset();
  terminal.resize(COLUMNS, ROWS);

  socket = new WebSocket(nodeAddress('name=' + encodeURIComponent(name)));
  socket.binaryType = 'arraybuffer';
  socket.addEventListener('open', () => {
    terminal.loadAddon(new AttachAddon.AttachAddon(socket, { bidirectional: true }));
    terminal.focus();
  });
  socket.addEventListener('close', () => {
    page.closed.hidden = false;
    page.again.focus();
    loadTopTen();
  });
}

page.form.addEventListener('submit', (event) => {
  event.preventDefault();
  const name = page.name.value.trim();
  const problem = nameProblem(name);
  page.problem.textContent = problem;
  page.problem.hidden = !problem;
  if (!problem) play(name);
});

page.again.addEventListener('click', () => play(page.name.value.trim()));

// ---- the top ten ----

// The web node sends the score file's ten entries, one "score ,name" a line.
function loadTopTen() {
  const list = new WebSocket(nodeAddress('view=top'));
  list.binaryType = 'arraybuffer';
  const decoder = new TextDecoder('utf-8');
  let text = '';
  list.addEventListener('message', (event) => {
    text += typeof event.data === 'string' ? event.data : decoder.decode(event.data, { stream: true });
  });
  list.addEventListener('close', () => showTopTen(text));
}

function showTopTen(text) {
  const entries = [];
  for (const line of text.split(/\r?\n/)) {
    const comma = line.indexOf(',');
    if (comma < 0) continue;
    const score = line.slice(0, comma).trim();
    const name = line.slice(comma + 1).trim();
    // Places not taken yet hold NO NAME with 0.
    if (name && !(name === 'NO NAME' && Number(score) === 0)) entries.push({ score, name });
  }
  page.topBody.replaceChildren(...entries.map((entry, i) => {
    const row = document.createElement('tr');
    for (const value of [String(i + 1), entry.name, entry.score]) {
      const cell = document.createElement('td');
      cell.textContent = value;
      row.appendChild(cell);
    }
    return row;
  }));
  page.topEmpty.hidden = entries.length > 0;
  document.body.dataset.topTen = 'shown';
}

// What the terminal shows, row by row: for the sysop's browser console and the page's tests.
window.tilehunt = {
  rows: () => {
    if (!terminal) return [];
    const buffer = terminal.buffer.active;
    const rows = [];
    for (let y = 0; y < terminal.rows; ++y) rows.push(buffer.getLine(buffer.viewportY + y)?.translateToString(true) ?? '');
    return rows;
  },
};

loadTopTen();
page.name.focus();
