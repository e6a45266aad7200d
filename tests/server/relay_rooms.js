'use strict';
// The netplay relay at /relay: rooms with six-letter codes, guests and
// read-only spectators, the limits on what one connection may send, and two
// native games (with a spectator) playing one game through it to one end.
// Needs node's WebSocket (--experimental-websocket on node 20).
const { test } = require('node:test');
const assert = require('node:assert');
const {
  startServer, relayUrl, connect, room, play, copyDrive, eventually, gameThroughRelay,
} = require('./support.js');
const { sqliteStore } = require('./stores.js');

test('a room has a six-letter code and a link; guests and spectators join by it', async () => {
  const server = await startServer();
  const store = sqliteStore(server.data);
  const recorded = (code) => store.sql(`SELECT COUNT(*) FROM relay_rooms WHERE code = '${code}'`) === '1';
  try {
    const { host, made } = await room(server);
    assert.match(made.room, /^[A-Z]{6}$/);
    assert.strictEqual(made.link, `/?join=${made.room}`);
    assert.strictEqual(made.seat, 0);
    assert.ok(recorded(made.room), 'the room is in the directory');

    const guest = connect(relayUrl(server));
    await guest.opened;
    guest.say({ join: made.room.toLowerCase() });
    assert.deepStrictEqual(await guest.next(), { seat: 1 });
    assert.deepStrictEqual(await host.next(), { joined: 1, watching: false });
    const watcher = connect(relayUrl(server));
    await watcher.opened;
    watcher.say({ watch: made.room });
    assert.deepStrictEqual(await watcher.next(), { seat: 2 });
    assert.deepStrictEqual(await host.next(), { joined: 2, watching: true });

    // The host names the seat; the guest's frames reach the host with its own.
    host.socket.send(new Uint8Array([1, 42, 43]));
    assert.deepStrictEqual([...await guest.next()], [0, 42, 43]);
    guest.socket.send(new Uint8Array([7]));
    assert.deepStrictEqual([...await host.next()], [1, 7]);
    // A spectator only watches: past its hello, its frames go nowhere.
    for (let i = 0; i < 10; ++i) watcher.socket.send(new Uint8Array([i]));
    const heard = [];
    try {
      for (;;) heard.push([...await host.next(500)]);
    } catch { /* quiet for half a second: all that came is in */ }
    assert.deepStrictEqual(heard, [[2, 0], [2, 1], [2, 2], [2, 3]]);

    // Without its host the room is over, for those in it and for those who come.
    host.socket.close();
    assert.deepStrictEqual(await guest.next(), { left: 0 });
    await eventually(() => !recorded(made.room), 5, 'the closed room leaves the directory');
    const late = connect(relayUrl(server));
    await late.opened;
    late.say({ join: made.room });
    assert.deepStrictEqual(await late.next(), { error: `there is no room ${made.room}` });
    assert.deepStrictEqual(await late.next(), { closed: true });
  } finally {
    await server.stop();
  }
});

test('what cannot be a netplay message is refused and the connection closed', async () => {
  const server = await startServer();
  try {
    for (const words of ['hello', '{"join": 5}', '[1, 2]', '{"fly": true}']) {
      const client = connect(relayUrl(server));
      await client.opened;
      client.socket.send(words);
      assert.ok((await client.next()).error, words);
      assert.deepStrictEqual(await client.next(), { closed: true }, words);
    }
    // A frame over the size cap closes the connection.
    const { host } = await room(server);
    host.socket.send(new Uint8Array(300 * 1024));
    assert.deepStrictEqual(await host.next(), { closed: true });
    // So does a flood: far more frames than a pilot sends.
    const flood = await room(server);
    for (let i = 0; i < 5000 && !flood.host.closed; ++i) flood.host.socket.send(new Uint8Array([1, 0]));
    const said = await flood.host.next();
    assert.match(said.error || '', /too many messages/);
  } finally {
    await server.stop();
  }
});

// A guest that joins and from then on reads nothing: a WebSocket by hand,
// whose socket stops reading once its seat is answered.
function deafGuest(server, code) {
  const net = require('net');
  const crypto = require('crypto');
  const { hostname, port } = new URL(server.url);
  const socket = net.connect(Number(port), hostname);
  const key = crypto.randomBytes(16).toString('base64');
  socket.write(`GET /relay HTTP/1.1\r\nHost: ${hostname}:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
               `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
  return new Promise((resolve, reject) => {
    let heard = '';
    let joined = false;
    socket.on('error', reject);
    socket.on('data', (chunk) => {
      heard += chunk.toString('latin1');
      // A client speaks only once the server has answered its handshake.
      if (!joined && heard.includes('\r\n\r\n')) {
        joined = true;
        const words = Buffer.from(JSON.stringify({ join: code }));
        const mask = crypto.randomBytes(4);
        socket.write(Buffer.concat([Buffer.from([0x81, 0x80 | words.length]), mask, words.map((b, i) => b ^ mask[i % 4])]));
      }
      if (heard.includes('{"seat":1}')) {
        socket.pause();
        resolve(socket);
      }
    });
  });
}

test('a guest that reads nothing is cut off, and its host hears that it left', async () => {
  const server = await startServer();
  try {
    const { host, made } = await room(server);
    const deaf = await deafGuest(server, made.room);
    assert.deepStrictEqual(await host.next(), { joined: 1, watching: false });
    // Catch-up sized frames for seat 1, until the relay gives up on it: far
    // fewer than the host may send, and far more than the socket buffers hold.
    const frame = new Uint8Array(200 * 1024);
    frame[0] = 1;
    let said = null;
    for (let i = 0; i < 400 && !said; ++i) {
      host.socket.send(frame);
      said = await host.next(10).catch(() => null);
    }
    assert.deepStrictEqual(said, { left: 1 });
    deaf.destroy();
  } finally {
    await server.stop();
  }
});

test('two native games and a spectator play one game through the relay to one end; an unknown room is refused', async () => {
  const server = await startServer();
  try {
    await gameThroughRelay(server, server);

    const lost = await play(['--relay', server.url, '--join', 'NOSUCH'], copyDrive(), 'idle\n').ended;
    assert.strictEqual(lost.status, 1);
    assert.match(lost.errors, /there is no room NOSUCH/);
  } finally {
    await server.stop();
  }
});
