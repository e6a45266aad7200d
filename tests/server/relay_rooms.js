'use strict';
// The netplay relay at /relay: rooms with six-letter codes, guests and
// read-only spectators, the limits on what one connection may send, and two
// native games (with a spectator) playing one game through it to one end.
// Needs node's WebSocket (--experimental-websocket on node 20).
const { test } = require('node:test');
const assert = require('node:assert');
const { startServer, relayHostKeys, relayGuestKeys, copyDrive, playHeadless, roomCodeOf } = require('./support.js');

function relayUrl(server) { return new URL('relay', server.url).href.replace(/^http/, 'ws'); }

// A WebSocket with its messages queued: next() resolves with the next one.
function connect(url) {
  const socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';
  const queue = [];
  const waiting = [];
  let closed = false;
  const deliver = (item) => (waiting.length ? waiting.shift()(item) : queue.push(item));
  socket.onmessage = (event) => deliver(typeof event.data === 'string' ? JSON.parse(event.data) : new Uint8Array(event.data));
  socket.onclose = () => { closed = true; deliver({ closed: true }); };
  const opened = new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
  return {
    socket,
    opened,
    get closed() { return closed; },
    next(ms = 5000) {
      if (queue.length) return Promise.resolve(queue.shift());
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('nothing came')), ms);
        waiting.push((item) => { clearTimeout(timer); resolve(item); });
      });
    },
    say(words) { socket.send(JSON.stringify(words)); },
  };
}

async function room(server) {
  const host = connect(relayUrl(server));
  await host.opened;
  host.say({ create: true });
  const made = await host.next();
  return { host, made };
}

test('a room has a six-letter code and a link; guests and spectators join by it', async () => {
  const server = await startServer();
  try {
    const { host, made } = await room(server);
    assert.match(made.room, /^[A-Z]{6}$/);
    assert.strictEqual(made.link, `/?join=${made.room}`);
    assert.strictEqual(made.seat, 0);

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

test('two native games and a spectator play one game through the relay to one end; an unknown room is refused', async () => {
  const server = await startServer();
  try {
    const host = playHeadless(['--relay', server.url, '--host'], copyDrive(), relayHostKeys);
    const code = await roomCodeOf(host);
    const guest = playHeadless(['--relay', server.url, '--join', code], copyDrive(), relayGuestKeys);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const watcher = playHeadless(['--relay', server.url, '--watch', code], copyDrive(), '');
    const [h, g, w] = await Promise.all([host.ended, guest.ended, watcher.ended]);
    assert.strictEqual(h.status, 0, h.errors);
    assert.strictEqual(g.status, 0, g.errors);
    assert.strictEqual(w.status, 0, w.errors);
    assert.strictEqual(g.state(), h.state());
    assert.strictEqual(w.state(), h.state());
    assert.match(h.state(), /"playerCount": 2/);

    const lost = await playHeadless(['--relay', server.url, '--join', 'NOSUCH'], copyDrive(), 'idle\n').ended;
    assert.strictEqual(lost.status, 1);
    assert.match(lost.errors, /there is no room NOSUCH/);
  } finally {
    await server.stop();
  }
});
