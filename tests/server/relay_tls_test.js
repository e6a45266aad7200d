'use strict';
// The native game through a relay behind https: korvalix-server on loopback
// with a TLS terminator of the test's own in front, its certificate signed by
// an authority the test makes and hands the games through SSL_CERT_FILE (the
// standard OpenSSL variable, which a player with a real server never needs).
// Two games and a spectator play one game through https:// and wss:// to one
// end; a certificate for another name, one that no trusted authority signed,
// and a server that never answers the TLS handshake are refused with the
// server named.
const { test } = require('node:test');
const assert = require('node:assert');
const net = require('net');
const { startServer, play, copyDrive, gameThroughRelay, gameProgram } = require('./support.js');
const { testAuthority, tlsFront } = require('./tls_front.js');

const authority = testAuthority();
process.on('exit', () => authority.remove());
const trusted = { SSL_CERT_FILE: authority.caFile, SSL_CERT_DIR: undefined };

// The server, behind TLS with a certificate for `names`; the test's end closes both.
async function secureServer(context, names) {
  const server = await startServer();
  context.after(() => server.stop());
  const front = await tlsFront(server.url, authority.issue(names));
  context.after(() => front.close());
  return front.port;
}

test('two games and a spectator play one game through https:// and wss:// to one end', async (context) => {
  const port = await secureServer(context, ['DNS:localhost', 'IP:127.0.0.1']);
  // The host gives the server's page by name, the others its relay by address.
  await gameThroughRelay({ url: `https://localhost:${port}/` }, { url: `wss://127.0.0.1:${port}/relay` }, {}, trusted);
});

test('a certificate the game cannot trust is refused, naming the server', async (context) => {
  const port = await secureServer(context, ['DNS:localhost', 'IP:127.0.0.1']);
  const wrongPort = await secureServer(context, ['DNS:elsewhere.invalid']);
  const cases = [
    { what: 'issued to another name', url: `https://localhost:${wrongPort}/`, env: trusted,
      problem: `the certificate of localhost:${wrongPort} cannot be trusted (hostname mismatch)` },
    { what: 'issued to another address', url: `wss://127.0.0.1:${wrongPort}/relay`, env: trusted,
      problem: `the certificate of 127.0.0.1:${wrongPort} cannot be trusted (IP address mismatch)` },
    // The system's own store knows nothing of the test's authority.
    { what: 'signed by an authority the system does not know', url: `https://127.0.0.1:${port}/`,
      env: { SSL_CERT_FILE: undefined, SSL_CERT_DIR: undefined },
      problem: `the certificate of 127.0.0.1:${port} cannot be trusted (` },
  ];
  for (const { what, url, env, problem } of cases) {
    const game = await play(['--relay', url, '--host'], copyDrive(), 'idle\n', [gameProgram], env).ended;
    assert.strictEqual(game.status, 1, `${what}: ${game.errors}`);
    assert.ok(game.errors.includes(problem), `${what}: ${game.errors}`);
    assert.doesNotMatch(game.errors, /room [A-Z]{6}/, what);
  }
});

test('a server that takes the connection and never answers the handshake is given up on', async (context) => {
  const held = new Set();
  const silent = net.createServer((socket) => { held.add(socket); socket.on('error', () => {}); });
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  context.after(() => { for (const socket of held) socket.destroy(); silent.close(); });
  const began = Date.now();
  const game = await play(['--relay', `https://127.0.0.1:${silent.address().port}/`, '--host'], copyDrive(), 'idle\n',
                          [gameProgram], trusted).ended;
  assert.strictEqual(game.status, 1, game.errors);
  assert.match(game.errors, new RegExp(`the server at 127\\.0\\.0\\.1:${silent.address().port} gave no TLS handshake`));
  assert.ok(Date.now() - began < 30000, `it took ${Date.now() - began} ms`);
});
