'use strict';
// A netplay game in the hall of fame: two native games over loopback play on
// a ticket's seed, the host's recorded stream (both pilots' keys merged) is
// submitted as the run, and the server's replay gives a two-pilot result with
// both typed names and the score the host's game itself ended with.
const { test } = require('node:test');
const assert = require('node:assert');
const { spawn } = require('child_process');
const dgram = require('dgram');
const fs = require('fs');
const path = require('path');
const { startServer, gameProgram, shippedDrive, scratchFolder, ticket, postJson, waitForRun } = require('./support.js');

const repeat = (tokens, times) => Array(times).fill(tokens).join(' ');
// The host opens a two-pilot game and types its name, then fires until its
// pilot is down; the guest types its name at pilot 2's prompt (clearing what
// an early key left there) and then lets its pilot be shot down.
const hostKeys = `right*2 space space "Ann" enter ${repeat('idle*10 space', 30)} idle*30 space*400 idle*30000\n`;
const guestKeys = `${repeat('backspace*3 "Bob" enter idle*3', 40)} idle*30000\n`;

function freeUdpPort() {
  return new Promise((resolve, reject) => {
    const socket = dgram.createSocket('udp4');
    socket.once('error', reject);
    socket.bind(0, '127.0.0.1', () => {
      const { port } = socket.address();
      socket.close(() => resolve(port));
    });
  });
}

function pilot(folder, keys, args) {
  const drive = path.join(folder, 'drive');
  fs.cpSync(shippedDrive, drive, { recursive: true });
  fs.writeFileSync(path.join(folder, 'keys.txt'), keys);
  const child = spawn(gameProgram, ['--headless', '--drive', drive, '--script', path.join(folder, 'keys.txt'), ...args],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const killer = setTimeout(() => child.kill('SIGKILL'), 120000);
  const ended = new Promise((resolve) => child.once('exit', (status) => { clearTimeout(killer); resolve({ status, errors }); }));
  return { ended, errors: () => errors };
}

test("a netplay game's merged stream is a two-pilot run with both names and the host's score", async () => {
  const server = await startServer();
  try {
    const dealt = await ticket(server);
    const dealtAt = Date.now();
    const port = await freeUdpPort();
    const hostFolder = scratchFolder('korvalix-netplay-host-');
    const recorded = path.join(hostFolder, 'recorded.txt');
    const ends = path.join(hostFolder, 'ends.json');
    const host = pilot(hostFolder, hostKeys,
      ['--host', String(port), '--seed', String(dealt.seed), '--record', recorded, '--game-ends', ends]);
    for (let i = 0; i < 200 && !/waiting for a second pilot/.test(host.errors()); ++i) {
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    const guest = pilot(scratchFolder('korvalix-netplay-guest-'), guestKeys, ['--join', `127.0.0.1:${port}`]);
    const [h, g] = await Promise.all([host.ended, guest.ended]);
    assert.strictEqual(h.status, 0, h.errors);
    assert.strictEqual(g.status, 0, g.errors);

    const played = JSON.parse(fs.readFileSync(ends, 'utf8'));
    assert.strictEqual(played.gameEnds.length, 1, JSON.stringify(played));
    const [end] = played.gameEnds;
    assert.strictEqual(end.players, 2);
    assert.deepStrictEqual(end.names, ['Ann', 'Bob']);
    assert.ok(end.score > 0, 'the pilots scored');

    // A run may not be shorter in real time than in game time: wait it out.
    const script = fs.readFileSync(recorded, 'utf8');
    const wait = dealtAt + Math.ceil(played.virtualSeconds * 1000) + 1000 - Date.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    const posted = await postJson(new URL('api/runs', server.url), { ticket: dealt.ticket, script });
    assert.strictEqual(posted.status, 202, JSON.stringify(posted.body));
    const run = await waitForRun(server, posted.body.run);
    assert.strictEqual(run.status, 'verified', run.reason);
    assert.deepStrictEqual(run.results.map(({ score, players, names }) => ({ score, players, names })),
      [{ score: end.score, players: 2, names: ['Ann', 'Bob'] }]);
  } finally {
    await server.stop();
  }
});
