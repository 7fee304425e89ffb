// The browser build played in Debian's chromium, driven by puppeteer-core: the page loads
// cleanly, a touch drag steers, the bot finishes a level inside the page, the save outlives a
// reload, a picture of play has something in it; and the simulation's cost beside the native
// build's, as both builds' own frame timer reports it.
// Usage: node browser-tests.mjs [--web DIR] [--native BINARY] [--chromium PATH] [--shots DIR]
//                                [--only TEXT] [--runs N]
// --only runs the tests whose name holds TEXT; --runs sets how many runs of each build the
// simulation figure takes its median of (3).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';
import { decodePng } from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
};
const webDir = option('--web', path.join(repo, 'build', 'web'));
const nativeBinary = option('--native', path.join(repo, 'build', 'release', 'tubular'));
const shotsDir = option('--shots', null);
if (shotsDir) fs.mkdirSync(shotsDir, { recursive: true });
const only = option('--only', null);
const figureRuns = Number(option('--runs', '3'));
if (!Number.isInteger(figureRuns) || figureRuns < 1) {
  console.error(`--runs takes a whole number of runs, not '${option('--runs')}'`);
  process.exit(2);
}
const findChromium = () => {
  const fromOption = option('--chromium', process.env.CHROMIUM);
  if (fromOption) return fromOption;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error('no chromium on PATH (install Debian\'s chromium, or give --chromium PATH)');
};

if (!fs.existsSync(path.join(webDir, 'tubular.html'))) {
  console.error(`no browser build in ${webDir}: build it with scripts/web --build-only`);
  process.exit(2);
}

const server = await serve(webDir);
const base = `http://127.0.0.1:${server.address().port}/`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A fresh profile each launch, so no run sees another's saves unless it means to.
async function launch({ profile, jsFlags } = {}) {
  const args = ['--headless=new', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic', '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader', `--user-data-dir=${profile || fs.mkdtempSync(path.join(os.tmpdir(), 'tubular-web-'))}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // chromium refuses root otherwise
  if (jsFlags) args.push(`--js-flags=${jsFlags}`);
  return puppeteer.launch({ executablePath: findChromium(), args, defaultViewport: { width: 390, height: 844, hasTouch: true, isMobile: true } });
}

// A page that records what the game and the browser say; `problems` collects the errors.
async function open(browser, query = '') {
  const page = await browser.newPage();
  const log = [], problems = [];
  page.on('console', (m) => {
    log.push(m.text());
    if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  const started = Date.now();
  await page.goto(base + query);
  return { page, log, problems, started };
}

const probe = (page) => page.evaluate(() => window.tubularProbe());

async function waitFor(page, test, seconds, what) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    let p = null;
    try { p = await probe(page); } catch { /* the program is still loading */ }
    if (p && test(p)) return p;
    if (Date.now() > until) throw new Error(`${what} within ${seconds} s (last: ${JSON.stringify(p)})`);
    await sleep(100);
  }
}

const results = [];
const figures = [];
async function check(name, body) {
  if (only && !name.includes(only)) return;
  const t0 = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`PASS ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.push({ name, ok: false });
    console.log(`FAIL ${name}: ${e.message}`);
  }
}
const expect = (cond, text) => { if (!cond) throw new Error(text); };

// A touch drag through the DevTools protocol, as a finger on a phone makes it.
async function drag(page, from, to, seconds) {
  const cdp = await page.createCDPSession();
  const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
  await touch('touchStart', from.x, from.y);
  const steps = Math.max(2, Math.round(seconds * 20));
  for (let i = 1; i <= steps; ++i) {
    await touch('touchMove', from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    await sleep(seconds * 1000 / steps);
  }
  return { release: () => touch('touchEnd', to.x, to.y) };
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tubular-web-saves-'));

await check('the page loads with no console error and shows the start screen', async () => {
  const browser = await launch();
  try {
    const { page, problems, started } = await open(browser, '?reset=1');
    const first = await waitFor(page, (p) => p.frames > 0, 20, 'no frame was played');
    figures.push(`interactive ${((Date.now() - started) / 1000).toFixed(2)} s after the page was asked for`);
    const p = await waitFor(page, (q) => q.frames >= first.frames + 20, 20, 'the game did not keep playing');
    expect(p.level === 0 && p.template === 'Level1', `level 0 (Level1) expected, got ${p.level} (${p.template})`);
    expect(p.start_screen === true && p.state === 0, `the start screen waiting for a touch expected, got ${JSON.stringify({ start: p.start_screen, state: p.state })}`);
    if (shotsDir) await page.screenshot({ path: path.join(shotsDir, 'web-start.png') });
    expect(problems.length === 0, problems.join('; '));
  } finally { await browser.close(); }
});

// A browser that lacks what the game needs gets a plain message, and the game never starts.
await check('a browser without WebGL 2 or the WebAssembly the game needs is told so', async () => {
  const cases = [
    { lacks: 'WebGL 2', hide: () => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) { return kind === 'webgl2' ? null : get.call(this, kind, ...rest); };
    } },
    { lacks: 'WebAssembly with exceptions and SIMD', hide: () => { WebAssembly.validate = () => false; } },
  ];
  const browser = await launch();
  try {
    for (const { lacks, hide } of cases) {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(hide);
      await page.goto(base + '?reset=1');
      // Long enough for the game to have started had it been let (it is interactive in about 2 s).
      for (let waited = 0; waited < 5000 && !(await page.evaluate(() => typeof window.tubularReady === 'number')); waited += 250) await sleep(250);
      const shown = await page.evaluate(() => ({
        text: document.getElementById('problem').textContent,
        visible: getComputedStyle(document.getElementById('problem')).display !== 'none',
        started: typeof window.tubularReady === 'number',
      }));
      expect(shown.visible && shown.text.includes(`Tubular needs ${lacks},`), `no plain message for a browser without ${lacks}: ${JSON.stringify(shown)}`);
      expect(!shown.started, `the game started in a browser without ${lacks}`);
      await page.close();
    }
  } finally { await browser.close(); }
});

await check('a touch drag steers the rider', async () => {
  const browser = await launch();
  try {
    const { page, problems } = await open(browser, '?reset=1');
    await waitFor(page, (p) => p.frames > 10 && p.player, 20, 'no rider');
    // The first touch starts the level; then the finger drags to the left and holds.
    const tap = await drag(page, { x: 195, y: 600 }, { x: 195, y: 600 }, 0.1);
    await tap.release();
    await waitFor(page, (p) => p.state === 1 && !p.start_screen, 20, 'the first touch did not start the level');
    await sleep(1000);
    const before = await probe(page);
    const held = await drag(page, { x: 300, y: 600 }, { x: 60, y: 600 }, 1.0);
    await sleep(500);
    const after = await probe(page);
    await held.release();
    const turn = (p) => p.player.euler[2];
    const change = Math.abs(((turn(after) - turn(before) + 540) % 360) - 180);
    const moved = Math.hypot(after.player.position[0] - before.player.position[0], after.player.position[1] - before.player.position[1]);
    figures.push(`drag: rider turned ${change.toFixed(1)} degrees about the tube's axis and moved ${moved.toFixed(2)} across it`);
    expect(change > 10 || moved > 1.0, `the rider did not steer (turned ${change.toFixed(1)}°, moved ${moved.toFixed(2)})`);
    expect(problems.length === 0, problems.join('; '));
  } finally { await browser.close(); }
});

let completedLevel = null;
await check('the bot completes a level inside the page', async () => {
  const browser = await launch({ profile });
  try {
    const { page, problems } = await open(browser, '?bot=1&reset=1');
    const p = await waitFor(page, (q) => q.completed >= 1 || q.failed >= 1, 240, 'the bot did not finish the level');
    expect(p.completed >= 1, `the bot failed level ${p.level}`);
    completedLevel = p.level;
    // The save is written when the completion is shown; give it a moment to reach IndexedDB.
    await sleep(1500);
    if (shotsDir) await page.screenshot({ path: path.join(shotsDir, 'web-completed.png') });
    expect(problems.length === 0, problems.join('; '));
  } finally { await browser.close(); }
});

await check('the save survives a reload', async () => {
  expect(completedLevel !== null, 'no level was completed to be saved');
  const browser = await launch({ profile });
  try {
    const { page } = await open(browser, '');
    const p = await waitFor(page, (q) => q.level >= 0 && q.frames > 5, 20, 'no level loaded');
    expect(p.level === completedLevel + 1, `the saved level ${completedLevel + 1} expected after the reload, got ${p.level}`);
  } finally { await browser.close(); }
});

await check('a picture of play has content', async () => {
  const browser = await launch();
  try {
    const { page } = await open(browser, '?bot=1&reset=1');
    await waitFor(page, (p) => p.time > 4, 60, 'the level did not play 4 s');
    const file = path.join(shotsDir || os.tmpdir(), 'web-play.png');
    await page.screenshot({ path: file });
    const { width, height, pixels } = decodePng(fs.readFileSync(file));
    const colours = new Set();
    let lit = 0;
    for (let i = 0; i < width * height; ++i) {
      const r = pixels[i * 4], g = pixels[i * 4 + 1], b = pixels[i * 4 + 2];
      colours.add((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      if (r + g + b > 120) ++lit;
    }
    figures.push(`picture of play: ${width}x${height}, ${colours.size} colours, ${(100 * lit / (width * height)).toFixed(0)} % lit`);
    expect(colours.size > 200 && lit > width * height / 4, `the picture looks empty (${colours.size} colours)`);
  } finally { await browser.close(); }
});

// Both builds play level 0 headless with the bot; each reports its simulation a frame. V8
// compiles the whole program with its optimising compiler first, so that the figure is the
// steady state a player gets after the first seconds, not the compiler's warm-up. The runs
// take turns, native then web, so that a busy machine weighs on both alike. Both must play
// the same run to the frame: the same summary line.
await check('the simulation cost is reported beside the native build\'s', async () => {
  const line = (text) => (text.match(/Simulated (\d+) frames at ([0-9.]+) us a frame/) || []);
  // Bullet's wall seconds differ from run to run; the rest of the line is the run itself.
  const summaryOf = (lines) => { const t = lines.find((l) => l.startsWith('{"level":')); return t && t.replace(/,"bullet_s":[0-9.]+/, ''); };
  const hasNative = fs.existsSync(nativeBinary);
  const nativeRuns = [], webRuns = [];
  let nativeSummary = null;
  for (let i = 0; i < figureRuns; ++i) {
    if (hasNative) {
      const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tubular-native-'));
      // An empty cache folder: the page builds the tube's collision tree in the level's first
      // frame on every load, so the native run must too, or the two would not do the same work.
      const cacheDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tubular-native-cache-'));
      const run = spawnSync(nativeBinary, ['--headless', '--bot', '--level', '0', '--data-dir', dataDir],
        { encoding: 'utf8', env: { ...process.env, XDG_CACHE_HOME: cacheDir } });
      const out = ((run.stdout || '') + (run.stderr || '')).split('\n');
      const m = out.map(line).find((x) => x.length);
      expect(run.status === 0 && m, `the native build failed to play level 0 (exit ${run.status})`);
      nativeRuns.push(Number(m[2]));
      nativeSummary = summaryOf(out);
    }
    const browser = await launch({ jsFlags: '--no-liftoff --no-wasm-lazy-compilation' });
    try {
      const { page, log } = await open(browser, '?headless=1&bot=1&reset=1&level=0');
      const until = Date.now() + 120000;
      while (!summaryOf(log) && Date.now() < until) await sleep(200);
      const m = log.map(line).find((x) => x.length);
      expect(m, 'the page printed no simulation figure');
      webRuns.push(Number(m[2]));
      const webSummary = summaryOf(log);
      expect(!nativeSummary || webSummary === nativeSummary,
        `the page played another run than the native build:\n  web    ${webSummary}\n  native ${nativeSummary}`);
    } finally { await browser.close(); }
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const list = (xs) => xs.map((x) => x.toFixed(1)).join(', ');
  const web = median(webRuns);
  if (hasNative) {
    const native = median(nativeRuns);
    figures.push(`simulation of level 0, median of ${figureRuns}: web ${web.toFixed(1)} us a frame, native ${native.toFixed(1)} us a frame (${(web / native).toFixed(2)}x; web runs ${list(webRuns)}; native runs ${list(nativeRuns)})`);
  } else {
    figures.push(`simulation of level 0, median of ${figureRuns}: web ${web.toFixed(1)} us a frame (runs ${list(webRuns)}; no native build at ${nativeBinary} to compare)`);
  }
});

server.close();
for (const f of figures) console.log(`figure: ${f}`);
const failed = results.filter((r) => !r.ok).length;
console.log(`${results.length - failed} of ${results.length} browser tests passed`);
process.exit(failed === 0 ? 0 : 1);
