'use strict';
// A static server for the site on localhost: what any web server does for
// the page, and no more. A request it cannot read gets 400 and the server
// goes on; nothing outside the site's folder is served; every file carries
// an ETag and a Last-Modified date, so that a second fetch of an unchanged
// file (the offline copy filling itself right after the first visit) is
// answered with 304 and no body.
//   node tests/web/site_server.js [SITE_FOLDER [PORT]]
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json', '.txt': 'text/plain; charset=utf-8',
};

// The file a URL path names inside `root`, or null when it names none there.
function fileFor(root, urlPath) {
  let name;
  try {
    name = decodeURIComponent(urlPath);
  } catch {
    return { status: 400 };
  }
  if (name.includes('\0') || !name.startsWith('/')) return { status: 400 };
  const file = path.join(root, path.normalize(name));
  const inside = path.relative(root, file);
  if (inside.startsWith('..') || path.isAbsolute(inside)) return { status: 404 };
  return { file: name.endsWith('/') ? path.join(file, 'index.html') : file };
}

function serveSite(folder, port = 0) {
  const root = path.resolve(folder);
  const realRoot = fs.realpathSync(root);
  const server = http.createServer((request, response) => {
    const end = (status, text) => response.writeHead(status, { 'Content-Type': 'text/plain' }).end(text);
    if (request.method !== 'GET' && request.method !== 'HEAD') return end(405, 'only GET and HEAD');
    let url;
    try {
      url = new URL(request.url, 'http://localhost');
    } catch {
      return end(400, 'bad request');
    }
    const { file, status } = fileFor(root, url.pathname);
    if (!file) return end(status, status === 400 ? 'bad request' : 'not found');
    fs.stat(file, (error, stat) => {
      // Only plain files of the site; a link out of it is not followed.
      if (error || !stat.isFile()) return end(404, 'not found');
      fs.realpath(file, (error, real) => {
        if (error || path.relative(realRoot, real).startsWith('..')) return end(404, 'not found');
        const tag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
        const modified = stat.mtime.toUTCString();
        const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                          'Cache-Control': 'no-cache', ETag: tag, 'Last-Modified': modified };
        const match = request.headers['if-none-match'];
        const since = Date.parse(request.headers['if-modified-since'] || '');
        if (match ? match.split(/\s*,\s*/).includes(tag) : since >= Math.floor(stat.mtimeMs / 1000) * 1000) {
          response.writeHead(304, headers).end();
          return;
        }
        headers['Content-Length'] = stat.size;
        response.writeHead(200, headers);
        if (request.method === 'HEAD') { response.end(); return; }
        fs.createReadStream(real).on('error', () => response.destroy()).pipe(response);
      });
    });
  });
  // A request the HTTP parser cannot read at all gets 400 too.
  server.on('clientError', (error, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
    else socket.destroy();
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { serveSite };

if (require.main === module) {
  const root = process.argv[2] || 'build-web/site';
  const port = Number(process.argv[3] || 8000);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`korvalix: the port must be a number from 0 to 65535, not "${process.argv[3]}"`);
    process.exit(2);
  }
  serveSite(root, port).then(
    (server) => console.log(`Korvalix: http://localhost:${server.address().port}/`),
    (error) => { console.error(`korvalix: cannot serve on port ${port}: ${error.message}`); process.exit(1); });
}
