// Compares browser builds with each other and with the native build on level 0 (headless, the
// bot steering), each reporting its own frame timer's simulation a frame. The runs take turns
// (native, then each web build, round after round), so that a busy machine weighs on all alike;
// the medians and their ratios to the native median are printed at the end.
// Usage: node compare.mjs [--native BINARY] [--runs N] [--chromium PATH] WEB_DIR...
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const named = {};
const dirs = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i].startsWith('--')) named[args[i]] = args[++i];
  else dirs.push(args[i]);
}
const nativeBinary = named['--native'] || path.join(here, '..', '..', 'build', 'release', 'tubular');
const runs = Number(named['--runs'] || '5');
const chromium = named['--chromium'] || process.env.CHROMIUM || '/usr/bin/chromium';
if (dirs.length === 0 || !Number.isInteger(runs) || runs < 1) {
  console.error('usage: node compare.mjs [--native BINARY] [--runs N] [--chromium PATH] WEB_DIR...');
  process.exit(2);
}
for (const d of dirs) {
  if (!fs.existsSync(path.join(d, 'tubular.html'))) { console.error(`no browser build in ${d}`); process.exit(2); }
}

const figure = (text) => Number((text.match(/Simulated \d+ frames at ([0-9.]+) us a frame/) || [])[1] || NaN);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function runNative() {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tubular-native-'));
  // An empty cache folder, as the page has on every load (see browser-tests.mjs).
  const cacheDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tubular-native-cache-'));
  const run = spawnSync(nativeBinary, ['--headless', '--bot', '--level', '0', '--data-dir', dataDir],
    { encoding: 'utf8', env: { ...process.env, XDG_CACHE_HOME: cacheDir } });
  return figure((run.stdout || '') + (run.stderr || ''));
}

async function runWeb(base) {
  const browserArgs = ['--headless=new', '--no-first-run', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    `--user-data-dir=${fs.mkdtempSync(path.join(os.tmpdir(), 'tubular-cmp-'))}`,
    '--js-flags=--no-liftoff --no-wasm-lazy-compilation'];
  if (process.getuid?.() === 0) browserArgs.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, args: browserArgs });
  try {
    const page = await browser.newPage();
    const log = [];
    page.on('console', (m) => log.push(m.text()));
    page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
    await page.goto(base + '?headless=1&bot=1&reset=1&level=0');
    const until = Date.now() + 180000;
    while (!log.some((t) => !Number.isNaN(figure(t))) && Date.now() < until) await sleep(200);
    const line = log.find((t) => !Number.isNaN(figure(t)));
    if (!line) throw new Error(`no simulation figure from ${base}: ${log.slice(-5).join(' | ')}`);
    return figure(line);
  } finally { await browser.close(); }
}

const servers = await Promise.all(dirs.map((d) => serve(d)));
const bases = servers.map((s) => `http://127.0.0.1:${s.address().port}/`);
const native = [];
const web = dirs.map(() => []);
for (let round = 0; round < runs; ++round) {
  native.push(runNative());
  for (let k = 0; k < dirs.length; ++k) {
    const j = (k + round) % dirs.length;
    web[j].push(await runWeb(bases[j]));
  }
  console.log(`round ${round + 1}: native ${native[round].toFixed(1)}, ` + dirs.map((d, j) => `${d} ${web[j][round].toFixed(1)}`).join(', '));
}
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const n = median(native);
console.log(`native: median ${n.toFixed(1)} us a frame`);
dirs.forEach((d, j) => console.log(`${d}: median ${median(web[j]).toFixed(1)} us a frame (${(median(web[j]) / n).toFixed(2)}x native)`));
for (const s of servers) s.close();
