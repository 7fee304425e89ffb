// Where the browser build spends its time: plays level 0 headless with the bot in chromium
// under the DevTools sampling profiler and prints the functions with the most time of their
// own. Link the build with --profiling-funcs first, or the program's functions have no names.
// Usage: node profile.mjs [--web DIR] [--chromium PATH] [--top N] [--query TEXT] [--under NAME]
// --under counts only the samples taken inside a function whose name holds NAME (the default,
// World::Frame, leaves out the loading).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
};
const webDir = option('--web', path.join(here, '..', '..', 'build', 'web'));
const top = Number(option('--top', '40'));
const query = option('--query', '?headless=1&bot=1&reset=1&level=0');
const under = option('--under', 'tb::World::Frame(');
const interval = Number(option('--interval', '250'));
const chromium = option('--chromium', process.env.CHROMIUM || '/usr/bin/chromium');

const server = await serve(webDir);
const args = ['--headless=new', '--no-first-run', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  `--user-data-dir=${fs.mkdtempSync(path.join(os.tmpdir(), 'tubular-prof-'))}`,
  '--js-flags=--no-liftoff --no-wasm-lazy-compilation'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, args });
try {
  const page = await browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  const cdp = await page.createCDPSession();
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval });
  await cdp.send('Profiler.start');
  await page.goto(`http://127.0.0.1:${server.address().port}/${query}`);
  const done = (t) => /Simulated \d+ frames/.test(t);
  const until = Date.now() + 180000;
  while (!log.some(done) && Date.now() < until) await new Promise((r) => setTimeout(r, 200));
  const { profile } = await cdp.send('Profiler.stop');
  console.log(log.find(done) || 'no simulation figure printed');

  // Self time by function: samples land on nodes; each node names one function.
  const byNode = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const inside = (id) => {
    if (!under) return true;
    for (let at = id; at !== undefined; at = parent.get(at)) {
      if (byNode.get(at).callFrame.functionName.includes(under)) return true;
    }
    return false;
  };
  const dt = new Map();
  for (let i = 0; i < profile.samples.length; ++i) {
    const id = profile.samples[i];
    dt.set(id, (dt.get(id) || 0) + (profile.timeDeltas[i] || 0));
  }
  const self = new Map();
  let total = 0;
  for (const [id, us] of dt) {
    if (!inside(id)) continue;
    const f = byNode.get(id).callFrame;
    const name = f.functionName || `(${f.url.split('/').pop() || 'program'})`;
    self.set(name, (self.get(name) || 0) + us);
    total += us;
  }
  console.log(`${(total / 1000).toFixed(0)} ms sampled${under ? ` inside ${under}` : ''}`);
  const rows = [...self].sort((a, b) => b[1] - a[1]).slice(0, top);
  for (const [name, us] of rows) console.log(`${(100 * us / total).toFixed(1).padStart(5)} %  ${(us / 1000).toFixed(0).padStart(6)} ms  ${name}`);
} finally {
  await browser.close();
  server.close();
}
