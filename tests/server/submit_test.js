'use strict';
// korvalix --submit: the run the window kept (last-run.json in the player's
// folder) goes to the server it was played for, over http:// or https://,
// and its verdict is told; a server it cannot trust or that misbehaves gets
// nothing and a plain word.
const test = require('node:test');
const assert = require('node:assert');
const { execFile } = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const { startServer, gameProgram, ticket, ageTicket, getJson, gameBuild, scratchFolder } = require('./support.js');
const { sqliteStore } = require('./stores.js');
const { onePilotCrash } = require('./scripts.js');
const { testAuthority, tlsFront } = require('./tls_front.js');

function submit(dataHome, env = {}) {
  return new Promise((resolve) => {
    execFile(gameProgram, ['--submit'], { env: { ...process.env, XDG_DATA_HOME: dataHome, ...env }, timeout: 90000 },
      (error, stdout, stderr) => resolve({ status: error ? error.code : 0, stdout, stderr }));
  });
}

function keep(dataHome, run) {
  fs.mkdirSync(path.join(dataHome, 'korvalix'), { recursive: true });
  fs.writeFileSync(path.join(dataHome, 'korvalix', 'last-run.json'), `${JSON.stringify(run, null, 2)}\n`);
}

test('korvalix --submit sends the kept run and says what became of it', async (t) => {
  const data = scratchFolder();
  const store = sqliteStore(data);
  const server = await startServer(['--workers', '1'], { data });
  t.after(() => server.stop());
  const home = scratchFolder('korvalix-home-');
  const base = server.url.replace(/\/$/, '');

  const none = await submit(home);
  assert.strictEqual(none.status, 1);
  assert.match(none.stderr, /no run is kept/);

  const dealt = await ticket(server);
  ageTicket(store, dealt.ticket, 3600);
  keep(home, { server: base, ticket: dealt.ticket, speed: 2000, sound: false, build: gameBuild(), bestScore: 1,
               script: `seed=${dealt.seed}\n${onePilotCrash('Window')}` });
  const sent = await submit(home);
  assert.strictEqual(sent.status, 0, sent.stderr);
  assert.match(sent.stdout, /verified; see .*\/hall-of-fame/);
  assert.ok(!fs.existsSync(path.join(home, 'korvalix', 'last-run.json')), 'a verified run is no longer kept');
  await new Promise((resolve) => setTimeout(resolve, 1100));
  const table = await getJson(new URL('api/scores?players=1&period=all', server.url));
  assert.ok(table.body.scores.some((row) => row.names[0] === 'Window'));

  // The same ticket again: refused by the server, and the run stays kept.
  keep(home, { server: base, ticket: dealt.ticket, speed: 2000, sound: false, build: gameBuild(), bestScore: 1,
               script: onePilotCrash('Again') });
  const again = await submit(home);
  assert.strictEqual(again.status, 1);
  assert.match(again.stderr, /already been used/);
  assert.ok(fs.existsSync(path.join(home, 'korvalix', 'last-run.json')));
});

test('korvalix --submit reaches a server behind https, and sends nothing to one it cannot trust', async (t) => {
  const authority = testAuthority();
  t.after(() => authority.remove());
  const trusted = { SSL_CERT_FILE: authority.caFile, SSL_CERT_DIR: undefined };
  const data = scratchFolder();
  const store = sqliteStore(data);
  const server = await startServer(['--workers', '1'], { data });
  t.after(() => server.stop());
  const front = await tlsFront(server.url, authority.issue(['DNS:localhost', 'IP:127.0.0.1']));
  t.after(() => front.close());
  const elsewhere = await tlsFront(server.url, authority.issue(['DNS:elsewhere.invalid']));
  t.after(() => elsewhere.close());
  const home = scratchFolder('korvalix-home-');
  const dealt = await ticket(server);
  ageTicket(store, dealt.ticket, 3600);
  const run = { ticket: dealt.ticket, speed: 2000, sound: false, build: gameBuild(), bestScore: 1,
                script: `seed=${dealt.seed}\n${onePilotCrash('Secure')}` };

  // Refused before a byte of the run goes: the ticket stays unused, so the
  // same run is verified below.
  const refusals = [
    { what: 'a certificate for another name', server: `https://localhost:${elsewhere.port}`, env: trusted,
      said: `the certificate of localhost:${elsewhere.port} cannot be trusted (hostname mismatch)` },
    { what: 'a certificate for another address', server: `https://127.0.0.1:${elsewhere.port}`, env: trusted,
      said: `the certificate of 127.0.0.1:${elsewhere.port} cannot be trusted (IP address mismatch)` },
    { what: 'an authority the system does not know', server: `https://localhost:${front.port}`,
      env: { SSL_CERT_FILE: undefined, SSL_CERT_DIR: undefined }, said: `the certificate of localhost:${front.port} cannot be trusted (` },
  ];
  for (const { what, server: address, env, said } of refusals) {
    keep(home, { server: address, ...run });
    const refused = await submit(home, env);
    assert.strictEqual(refused.status, 1, `${what}: ${refused.stderr}`);
    assert.ok(refused.stderr.includes(said), `${what}: ${refused.stderr}`);
    assert.ok(fs.existsSync(path.join(home, 'korvalix', 'last-run.json')), `${what}: the run stays kept`);
  }

  // By name (the certificate's and the one told the server), its path's slash and all.
  keep(home, { server: `https://localhost:${front.port}/`, ...run });
  const sent = await submit(home, trusted);
  assert.strictEqual(sent.status, 0, sent.stderr);
  assert.match(sent.stdout, new RegExp(`verified; see https://localhost:${front.port}/.*hall-of-fame`));
  assert.ok(!fs.existsSync(path.join(home, 'korvalix', 'last-run.json')), 'a verified run is no longer kept');
});

// A server that holds the connection without a word, one whose answer never
// ends, one that speaks no HTTP, and one that sends the run elsewhere: each
// is given up on in seconds with its own plain word, the run kept, and the
// redirect not followed.
test('korvalix --submit gives up on a server that answers wrongly', async (t) => {
  const held = new Set();
  const heard = { redirecting: '', elsewhere: '' };
  const listen = (name) => (socket) => socket.on('data', (chunk) => { heard[name] += chunk; });
  const behaviours = {
    elsewhere: listen('elsewhere'),
    redirecting: (socket) => {
      listen('redirecting')(socket);
      socket.once('data', () => socket.end(`HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:${ports.elsewhere}/api/runs\r\nContent-Length: 0\r\n\r\n`));
    },
    silent: () => {},
    endless: (socket) => {
      socket.write('HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\n\r\n{"run":"');
      const chunk = 'x'.repeat(65536);
      const more = () => { while (socket.writable && socket.write(chunk)); };
      socket.on('drain', more);
      more();
    },
    garbled: (socket) => socket.end('SMTP ready\r\n\r\n'),
  };
  const ports = {};
  for (const [name, behave] of Object.entries(behaviours)) {
    const listener = net.createServer((socket) => { held.add(socket); socket.on('error', () => {}); behave(socket); });
    await new Promise((resolve) => listener.listen(0, '127.0.0.1', resolve));
    t.after(() => listener.close());
    ports[name] = listener.address().port;
  }
  t.after(() => { for (const socket of held) socket.destroy(); });
  const cases = [
    { name: 'silent', said: /no answer from 127\.0\.0\.1:\d+ \(/ },
    { name: 'endless', said: /the answer from 127\.0\.0\.1:\d+ is larger than 1048576 bytes/ },
    { name: 'garbled', said: /no answer from 127\.0\.0\.1:\d+ \(/ },
    { name: 'redirecting', path: '/hall/', said: /the run was not taken: the server answered 307/ },
  ];
  const home = scratchFolder('korvalix-home-');
  for (const { name, path: under = '', said } of cases) {
    keep(home, { server: `http://127.0.0.1:${ports[name]}${under}`, ticket: 'ab', speed: 2000, sound: false, build: gameBuild(),
                 bestScore: 1, script: onePilotCrash('Nobody') });
    const began = Date.now();
    const refused = await submit(home);
    assert.strictEqual(refused.status, 1, `${name}: ${refused.stderr}`);
    assert.match(refused.stderr, said, name);
    assert.ok(Date.now() - began < 20000, `${name}: it took ${Date.now() - began} ms`);
    assert.ok(fs.existsSync(path.join(home, 'korvalix', 'last-run.json')), `${name}: the run stays kept`);
  }
  // The server's own path goes before the hall of fame's, and its name as written.
  const asked = new RegExp(`^POST /hall/api/runs HTTP/1\\.1\r\n(.*\r\n)*Host: 127\\.0\\.0\\.1:${ports.redirecting}\r\n`, 'i');
  assert.match(heard.redirecting, asked);
  assert.strictEqual(heard.elsewhere, '', 'a redirect is not followed');
});
