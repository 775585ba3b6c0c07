// A real browser for the end-to-end tests: Debian's chromium, headless, driven by
// puppeteer-core; nothing is downloaded. Reads one command a line on standard input as JSON
// ({"op": ..., "tab": ..., ...}) and answers each with one line of JSON ({"ok": true,
// "value": ...} or {"ok": false, "error": "..."}), so that the test decides what to wait for.
//
//   CHROMIUM=/usr/bin/chromium node driver.mjs PROFILE-DIRECTORY
import readline from 'node:readline';
import puppeteer from 'puppeteer-core';

const profile = process.argv[2];
const args = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
];
// The sandbox needs an unprivileged user; root has to go without it.
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM,
  headless: true,
  args,
});
const tabs = new Map();
const logs = [];

function tab(number) {
  const page = tabs.get(number);
  if (!page) throw new Error(`no tab ${number}`);
  return page;
}

const operations = {
  // A tab at the address: a phone's screen when mobile; throttled to a line of that many bytes
  // a second each way (and its latency) when given; wait false returns as soon as the page's
  // text has come, before its scripts.
  async open({ tab: number, url, width = 1100, height = 820, mobile = false, line = null, wait = true }) {
    const page = await browser.newPage();
    page.on('console', (message) => logs.push(`tab ${number}: ${message.text()}`));
    page.on('pageerror', (error) => logs.push(`tab ${number} error: ${error.message}`));
    await page.setViewport({ width, height, isMobile: mobile, hasTouch: mobile, deviceScaleFactor: mobile ? 2 : 1 });
    if (line) await page.emulateNetworkConditions({ download: line.down, upload: line.up, latency: line.latency });
    tabs.set(number, page);
    const loaded = page.goto(url, { waitUntil: 'load', timeout: 120000 });
    if (wait) await loaded;
    else {
      loaded.catch((error) => logs.push(`tab ${number} load: ${error.message}`));
      await page.waitForSelector('#name', { timeout: 60000 });
    }
  },
  async tap({ tab: number, selector }) {
    await tab(number).tap(selector);
  },
  async type({ tab: number, selector, text }) {
    if (selector) await tab(number).type(selector, text);
    else await tab(number).keyboard.type(text);
  },
  async press({ tab: number, key }) {
    await tab(number).keyboard.press(key);
  },
  async click({ tab: number, selector }) {
    await tab(number).click(selector);
  },
  async evaluate({ tab: number, expression }) {
    return tab(number).evaluate(expression);
  },
  async rows({ tab: number }) {
    return tab(number).evaluate(() => window.tilehunt.rows());
  },
  async screenshot({ tab: number, path, selector, fullPage = false }) {
    const page = tab(number);
    if (selector) await (await page.$(selector)).screenshot({ path });
    else await page.screenshot({ path, fullPage });
  },
  async close({ tab: number }) {
    await tab(number).close({ runBeforeUnload: false });
    tabs.delete(number);
  },
  async logs() {
    return logs.splice(0);
  },
  async quit() {
    await browser.close();
    process.exit(0);
  },
};

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  let answer;
  try {
    const command = JSON.parse(line);
    const operation = operations[command.op];
    if (!operation) throw new Error(`unknown op ${command.op}`);
    answer = { ok: true, value: (await operation(command)) ?? null };
  } catch (error) {
    answer = { ok: false, error: String(error && error.message || error) };
  }
  process.stdout.write(JSON.stringify(answer) + '\n');
}
await browser.close();
