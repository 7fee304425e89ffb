// A small static server for the browser build (build/web): the page, its script, program and
// data file, with the types a browser needs for them. Used by the tests and by scripts/web.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.json': 'application/json',
};

/// Serves `root` on `host`:`port` (0: any free port); resolves with the server once listening.
export function serve(root, host = '127.0.0.1', port = 0) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (name === '/') name = '/tubular.html';
    const file = path.resolve(base, '.' + name);
    // Only files inside the build folder are served.
    if (file !== base && !file.startsWith(base + path.sep)) { res.writeHead(403).end(); return; }
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404).end('not found'); return; }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-cache' });
      res.end(data);
    });
  });
  return new Promise((resolve) => server.listen(port, host, () => resolve(server)));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [root = 'build/web', host = '0.0.0.0', port = '8080'] = process.argv.slice(2);
  const server = await serve(root, host, Number(port));
  const { port: p } = server.address();
  console.log(`Serving ${root} on http://${host}:${p}/`);
}
