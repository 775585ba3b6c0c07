// The web node's page: a name, then the door in an 80 x 25 terminal over a WebSocket to the
// web node (which runs the door on it), the state of the link always in words, and the top ten
// from the score file.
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

// The web node sends an empty text message every 2 s while a call lasts; a link silent for
// longer than this is lost.
const LINK_LOST_MS = 7000;
const CONNECT_LIMIT_MS = 20000;

const page = {
  start: document.getElementById('start'),
  form: document.getElementById('name-form'),
  name: document.getElementById('name'),
  play: document.getElementById('play'),
  problem: document.getElementById('name-problem'),
  status: document.getElementById('status'),
  statusText: document.getElementById('status-text'),
  statusLines: document.getElementById('status-lines'),
  next: document.getElementById('next'),
  game: document.getElementById('game'),
  terminal: document.getElementById('terminal'),
  cover: document.getElementById('cover'),
  keys: document.getElementById('keys'),
  typeKey: document.getElementById('type-key'),
  reader: document.getElementById('reader'),
  fullScreen: document.getElementById('full-screen'),
  topBody: document.querySelector('#top-ten tbody'),
  topEmpty: document.getElementById('top-empty'),
  topProblem: document.getElementById('top-problem'),
};
const touch = window.matchMedia('(pointer: coarse)').matches;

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

// ---- what the page says ----

// Each state of the call: its words, the page's title, and the next step offered.
const STATES = {
  connecting: { text: 'Connecting to TileHunt…', title: 'connecting…' },
  playing: { text: 'Connected: you are playing. Closing the page ends the call.', title: 'playing' },
  ended: { text: 'The call has ended. Thanks for playing!', title: 'call ended', next: 'Play again' },
  // The web node's own words follow: all its lines busy, or why the name was not taken.
  busy: { text: 'The game did not start:', title: 'busy', next: 'Try again' },
  lost: { text: 'The link to the game was lost. Play again to call back.', title: 'link lost', next: 'Play again' },
  gone: {
    text: 'The link to the game was lost, and the server cannot be reached now. Please try again later.',
    title: 'server not reachable', next: 'Try again',
  },
  unreachable: {
    text: 'The TileHunt server cannot be reached. Please try again later.',
    title: 'server not reachable', next: 'Try again',
  },
  // The page came, its link never opened: most often a proxy in front that does not pass
  // WebSocket upgrades.
  noLink: {
    text: 'The game\'s link could not be opened, though this page came from the server. If the server is '
      + 'behind a web proxy, the proxy may not pass WebSocket upgrades (Upgrade and Connection headers): '
      + 'please tell the sysop.',
    title: 'no link to the game', next: 'Try again',
  },
  stopped: { text: 'The TileHunt server has stopped. Please try again later.', title: 'server stopped', next: 'Try again' },
};

function say(state, lines = '') {
  const words = STATES[state];
  page.status.hidden = false;
  page.status.dataset.state = state;
  page.statusText.textContent = words.text;
  page.statusLines.textContent = lines;
  page.next.hidden = !words.next;
  if (words.next) page.next.textContent = words.next;
  document.title = `TileHunt: ${words.title}`;
  document.body.dataset.call = state;
  document.body.classList.toggle('calling', state === 'connecting' || state === 'playing');
  showCover();
  if (words.next) page.next.focus();
}

// ---- the terminal ----

let terminal = null;
let fit = null;
let renderer = null;

// A fresh terminal for each call, so nothing of the last one shows.
function makeTerminal() {
  if (terminal) terminal.dispose();
  page.terminal.replaceChildren();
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
    screenReaderMode: page.reader.checked,
  });
  fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(page.terminal);
  useRenderer(term);
  fitFont(term);
  showBlinking(term);
  term.textarea?.addEventListener('focus', showCover);
  term.textarea?.addEventListener('blur', showCover);
  // F6 leaves the terminal for the page, as it moves between a browser's panes.
  term.attachCustomKeyEventHandler((event) => {
    if (event.key !== 'F6') return true;
    if (event.type === 'keydown') {
      event.preventDefault();
      (page.next.hidden ? page.reader : page.next).focus();
    }
    return false;
  });
  terminal = term;
  return term;
}

// The renderer that draws box and block characters with the terminal's own glyphs, so the
// door's frames join up; it comes after the page is ready (the plain renderer until then,
// on touch screens and where WebGL is missing).
function loadRenderer() {
  const source = document.querySelector('meta[name="tilehunt-renderer"]')?.content;
  // On a touch screen the WebGL canvas was seen drawn at twice its size (only the top left
  // quarter of the screen showed): phones keep the plain renderer.
  if (!source || touch) return;
  const script = document.createElement('script');
  script.src = source;
  script.onload = () => {
    renderer = true;
    if (terminal) useRenderer(terminal);
  };
  document.head.appendChild(script);
}

function useRenderer(term) {
  if (!renderer || !window.WebglAddon) return;
  try {
    const webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(() => webgl.dispose());
    term.loadAddon(webgl);
  } catch (e) {
    console.info('WebGL renderer unavailable, font glyphs used:', e.message);
  }
}

// The largest font with which 80 x 25 cells fit the terminal's box, but never below 12 px: a
// narrower box pans sideways instead.
const SMALLEST_FONT = 12;
function fitFont(term) {
  page.terminal.style.height = '';  // the room the page's layout gives
  let low = SMALLEST_FONT, high = 40;
  while (low < high) {
    const size = Math.ceil((low + high) / 2);
    term.options.fontSize = size;
    const proposed = fit.proposeDimensions();
    if (proposed && proposed.cols >= COLUMNS && proposed.rows >= ROWS) low = size; else high = size - 1;
  }
  term.options.fontSize = low;
  term.resize(COLUMNS, ROWS);
  // The box then holds the grid and no more (and the bar that pans a grid wider than it).
  const panBar = page.terminal.offsetHeight - page.terminal.clientHeight;
  page.terminal.style.height = `${Math.ceil(term.element.getBoundingClientRect().height) + panBar}px`;
}
window.addEventListener('resize', () => { if (terminal) fitFont(terminal); });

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

// "Click to type" over the screen while a call lasts and the keys go elsewhere.
function showCover() {
  const playing = document.body.dataset.call === 'playing';
  const focused = terminal && document.activeElement === terminal.textarea;
  page.cover.textContent = touch ? 'Tap here to type' : 'Click here to type';
  page.cover.hidden = !playing || focused;
}

// ---- the call ----

let call = null;

function play(name) {
  page.start.hidden = true;
  page.game.hidden = false;
  say('connecting');
  const term = makeTerminal();
  const socket = new WebSocket(nodeAddress('name=' + encodeURIComponent(name)));
  socket.binaryType = 'arraybuffer';
  const decoder = new TextDecoder('utf-8');
  // A call that never drew a screen (no escape sequence came) was refused by the web node,
  // all its lines busy or the name not taken; its words are shown as they came.
  const current = { socket, opened: false, heard: Date.now(), screen: false, words: '', over: false };
  call = current;

  const send = (data) => { if (socket.readyState === WebSocket.OPEN) socket.send(data); };
  const typed = term.onData(send);
  const binary = term.onBinary((data) => send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 0xff)));

  const watchdog = setInterval(() => {
    const waited = Date.now() - current.heard;
    if (current.opened ? waited > LINK_LOST_MS : waited > CONNECT_LIMIT_MS) {
      if (current.opened) end('lost');
      else endUnopened();
    }
  }, 1000);

  socket.addEventListener('open', () => {
    current.opened = true;
    current.heard = Date.now();
    say('playing');
    term.focus();
  });
  socket.addEventListener('message', (event) => {
    current.heard = Date.now();
    if (typeof event.data === 'string') return;  // the heartbeat
    const bytes = new Uint8Array(event.data);
    if (!current.screen && bytes.includes(0x1b)) current.screen = true;
    if (!current.screen) current.words += decoder.decode(bytes, { stream: true });
    term.write(bytes);
  });
  socket.addEventListener('close', (event) => {
    if (event.code === 1000 || event.code === 1013) {
      end(current.screen ? 'ended' : 'busy');
    } else if (event.code === 1001) {
      end('stopped');
    } else if (!current.opened) {
      endUnopened();
    } else {
      // The link broke: the server is there or it is not.
      serverAnswers().then((answers) => end(answers ? 'lost' : 'gone'));
    }
  });

  // A link that never opened: the server is not there, or something between passes the page
  // but not the link.
  function endUnopened() {
    serverAnswers().then((answers) => end(answers ? 'noLink' : 'unreachable'));
  }

  function end(state) {
    if (current.over) return;
    current.over = true;
    clearInterval(watchdog);
    typed.dispose();
    binary.dispose();
    if (socket.readyState !== WebSocket.CLOSED) socket.close();
    // A screen the call did not finish would be a ghost: only a finished call's stays.
    if (state !== 'ended') {
      term.reset();
      term.blur();
    }
    say(state, state === 'busy' ? current.words.trim() : '');
    loadTopTen();
  }
}

// Whether the web node answers at all (the page itself, never from the cache).
async function serverAnswers() {
  try {
    const answer = await fetch(location.pathname, { method: 'HEAD', cache: 'no-store' });
    return answer.ok;
  } catch (e) {
    return false;
  }
}

function chosenName() {
  return page.name.value.trim();
}

page.form.addEventListener('submit', (event) => {
  event.preventDefault();
  if (page.play.disabled) return;
  const name = chosenName();
  const problem = nameProblem(name);
  page.problem.textContent = problem;
  page.problem.hidden = !problem;
  if (!problem) play(name);
});

page.next.addEventListener('click', () => play(chosenName()));
page.cover.addEventListener('click', () => terminal?.focus());
page.typeKey.addEventListener('click', () => terminal?.focus());
// The keys leave the focus where it was, so the phone's keyboard stays open for a word.
page.keys.addEventListener('mousedown', (event) => {
  if (event.target.closest('button[data-key]')) event.preventDefault();
});
page.keys.addEventListener('click', (event) => {
  const key = event.target.closest('button[data-key]');
  if (!key || !call || call.over || call.socket.readyState !== WebSocket.OPEN) return;
  call.socket.send(key.dataset.key);
});
page.reader.addEventListener('change', () => {
  if (terminal) terminal.options.screenReaderMode = page.reader.checked;
});
page.fullScreen.addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen?.().catch(() => {});
});

// ---- the top ten ----

// The web node sends the score file's ten entries, one "score ,name" a line; a list that did
// not come whole is said to be missing, never shown as empty.
function loadTopTen() {
  let list;
  try {
    list = new WebSocket(nodeAddress('view=top'));
  } catch (e) {
    showTopTen(null);
    return;
  }
  list.binaryType = 'arraybuffer';
  const decoder = new TextDecoder('utf-8');
  let text = '';
  list.addEventListener('message', (event) => {
    if (typeof event.data !== 'string') text += decoder.decode(event.data, { stream: true });
  });
  list.addEventListener('close', (event) => showTopTen(event.code === 1000 ? text : null));
}

function showTopTen(text) {
  page.topProblem.hidden = text !== null;
  document.body.dataset.topTen = text === null ? 'missing' : 'shown';
  if (text === null) {
    page.topEmpty.hidden = true;
    return;
  }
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
}

// What the terminal shows, row by row: for the sysop's browser console and the page's tests.
window.tilehunt = {
  fontSize: () => terminal?.options.fontSize ?? 0,
  rows: () => {
    if (!terminal) return [];
    const buffer = terminal.buffer.active;
    const rows = [];
    for (let y = 0; y < terminal.rows; ++y) rows.push(buffer.getLine(buffer.viewportY + y)?.translateToString(true) ?? '');
    return rows;
  },
};

// Ready: a name typed while the page was still loading is kept, and an Enter pressed then
// starts the call now.
page.play.disabled = false;
page.play.textContent = 'Play';
document.body.dataset.ready = 'yes';
if (document.activeElement !== page.name) page.name.focus();
if (page.form.dataset.early === 'yes') page.form.requestSubmit();
loadTopTen();
loadRenderer();
