'use strict';
// The server's front: the page's files and nothing beside them, JSON errors,
// the body cap, the WebSocket seam.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { scratchFolder, startServer, getJson, rawRequest } = require('./support.js');

function makeSite() {
  const root = scratchFolder('korvalix-site-');
  const site = path.join(root, 'site');
  fs.mkdirSync(path.join(site, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html><title>page</title>');
  fs.writeFileSync(path.join(site, 'korvalix.wasm'), Buffer.from([0, 97, 115, 109]));
  fs.writeFileSync(path.join(site, 'sub', 'a.js'), 'let a = 1;');
  fs.writeFileSync(path.join(site, '.hidden'), 'secret');
  fs.writeFileSync(path.join(root, 'outside.txt'), 'outside the site');
  fs.symlinkSync(path.join(root, 'outside.txt'), path.join(site, 'link.txt'));
  return { root, site };
}

test('the page and its files, and nothing outside them', async (t) => {
  const { site } = makeSite();
  const server = await startServer(['--site', site]);
  t.after(() => server.stop());

  const index = await fetch(server.url);
  assert.strictEqual(index.status, 200);
  assert.match(index.headers.get('content-type'), /text\/html/);
  assert.match(await index.text(), /<title>page<\/title>/);
  const wasm = await fetch(new URL('korvalix.wasm', server.url));
  assert.strictEqual(wasm.headers.get('content-type'), 'application/wasm');
  assert.strictEqual((await fetch(new URL('sub/a.js', server.url))).status, 200);

  for (const target of ['/../outside.txt', '/sub/../../outside.txt', '/%2e%2e/outside.txt', '/sub/%2e%2e/%2e%2e/outside.txt',
                        '/link.txt', '/.hidden', '/sub%2f..%2f..%2foutside.txt', '/%00', '/sub', '/nothing.html',
                        '/%zz', '/..%5coutside.txt']) {
    const answer = await rawRequest(server.url, `GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    assert.match(answer, /^HTTP\/1\.1 4\d\d /, target);
    assert.doesNotMatch(answer, /outside the site|secret/, target);
    assert.match(answer, /\{"error":"[^"]+"\}$/, target);
  }
});

test('every error is JSON, a body over the cap is refused, the relay is a WebSocket path', async (t) => {
  const server = await startServer(['--site', scratchFolder()]);
  t.after(() => server.stop());
  const missing = await getJson(new URL('api/nothing', server.url));
  assert.strictEqual(missing.status, 404);
  assert.strictEqual(typeof missing.body.error, 'string');

  // Refused on its length alone, before the body is read.
  const huge = await rawRequest(server.url,
    `POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: ${64 << 20}\r\n\r\n{}`);
  assert.match(huge, /^HTTP\/1\.1 413 /);
  assert.match(huge, /\{"error":"[^"]+"\}$/);

  const relay = await getJson(new URL('relay', server.url));
  assert.ok(relay.status >= 400 && relay.status < 500);
  assert.strictEqual(typeof relay.body.error, 'string');

  const garbage = await rawRequest(server.url, 'NOT HTTP AT ALL\r\n\r\n');
  assert.match(garbage, /^HTTP\/1\.1 400 /);
});
