'use strict';
// Several korvalix-server instances on one PostgreSQL database: a room lives
// on the instance that made it, and a join or watch that reaches another is
// told where to go, which the native game follows. An instance that dies
// sends nobody to its address once its lease is out; a database that hangs
// costs no room; instances racing for the same codes never share one. The
// lease is 2 s here (15 by default).
// Needs node's WebSocket (--experimental-websocket on node 20).
const { test, after } = require('node:test');
const assert = require('node:assert');
const {
  startServer, relayUrl, connect, room, askRelay, play, copyDrive, eventually, fakeRelay, gameThroughRelay,
} = require('./support.js');
const { startPostgres } = require('./stores.js');

const pg = startPostgres();
after(() => pg.remove());
const lease = 2;
const instance = (args = []) => startServer(['--database', pg.database, '--workers', '0', '--room-lease', String(lease), ...args]);
const holder = (code) => pg.sql(`SELECT i.url FROM relay_rooms r JOIN relay_instances i ON i.id = r.instance WHERE r.code = '${code}'`);

test('a join and a watch that reach another instance are sent to the room; the games end alike', async (t) => {
  const [a, b] = await Promise.all([instance(), instance()]);
  t.after(() => Promise.all([a.stop(), b.stop()]));

  // What the relay says, word by word.
  const { host, made } = await room(a);
  assert.strictEqual(holder(made.room), relayUrl(a));
  for (const words of [{ join: made.room }, { watch: made.room }, { join: made.room.toLowerCase() }])
    assert.deepStrictEqual(await askRelay(b, words), { answer: { elsewhere: relayUrl(a) }, closed: true }, JSON.stringify(words));
  assert.deepStrictEqual(await askRelay(b, { join: 'QQQQQQ' }), { answer: { error: 'there is no room QQQQQQ' }, closed: true });
  host.socket.close();
  await eventually(() => holder(made.room) === '', 5, 'the closed room leaves the directory');
  assert.deepStrictEqual((await askRelay(b, { join: made.room })).answer, { error: `there is no room ${made.room}` });

  // Native games: the host on A, its guest and a spectator given B.
  const { code, guest, watcher } = await gameThroughRelay(a, b);
  for (const sent of [guest, watcher]) assert.ok(sent.errors.includes(`room ${code} is held by the server at ${relayUrl(a)}`), sent.errors);
});

test('an instance killed without a word sends nobody to its address once its lease is out', async (t) => {
  const [a, b, c] = await Promise.all([instance(), instance(), instance()]);
  t.after(() => Promise.all([a.stop(), b.stop(), c.stop()]));
  const { made } = await room(c);
  assert.deepStrictEqual((await askRelay(b, { join: made.room })).answer, { elsewhere: relayUrl(c) });

  c.child.kill('SIGKILL');
  await new Promise((resolve) => c.child.once('exit', resolve));
  // The others clean its rows once its heartbeat is a lease old.
  await eventually(() => holder(made.room) === '' &&
    pg.sql(`SELECT COUNT(*) FROM relay_instances WHERE url = '${relayUrl(c)}'`) === '0', lease * 3, 'the dead instance is forgotten');
  assert.deepStrictEqual((await askRelay(b, { join: made.room })).answer, { error: `there is no room ${made.room}` });
  const lost = await play(['--relay', b.url, '--join', made.room], copyDrive(), 'idle\n').ended;
  assert.strictEqual(lost.status, 1);
  assert.match(lost.errors, new RegExp(`there is no room ${made.room}`));

  // One that stops as asked takes its rooms with it at once.
  const { made: stopping } = await room(a);
  assert.strictEqual(holder(stopping.room), relayUrl(a));
  await a.stop();
  assert.strictEqual(holder(stopping.room), '');
  assert.strictEqual(pg.sql(`SELECT COUNT(*) FROM relay_instances WHERE url = '${relayUrl(a)}'`), '0');
});

test('an instance is judged by its own lease; one restarted at its address replaces its earlier rows', async (t) => {
  const b = await instance();
  t.after(() => b.stop());
  // Renewing every 20 s: B, renewing every 0.7 s with its 2 s lease, must
  // not take it for dead meanwhile.
  const address = 'ws://restarted.invalid:8000/relay';
  const patient = await instance(['--room-lease', '60', '--public-url', address]);
  const { made } = await room(patient);
  await new Promise((resolve) => setTimeout(resolve, lease * 1500));
  assert.deepStrictEqual((await askRelay(b, { join: made.room })).answer, { elsewhere: address });
  // Killed, it would be sent joins for a minute; its next life at the same
  // address clears them at once.
  patient.child.kill('SIGKILL');
  await new Promise((resolve) => patient.child.once('exit', resolve));
  const again = await instance(['--room-lease', '60', '--public-url', address]);
  t.after(() => again.stop());
  assert.strictEqual(holder(made.room), '');
  assert.deepStrictEqual((await askRelay(b, { join: made.room })).answer, { error: `there is no room ${made.room}` });
});

test('a database that hangs costs a room its directory entry, never the room', async (t) => {
  const a = await instance();
  t.after(() => a.stop());
  pg.freeze();
  let thawed = false;
  const thaw = () => { if (!thawed) pg.thaw(); thawed = true; };
  t.after(thaw);
  // Made and joined on this instance without the database's word, after the
  // directory's patience (5 s) and before a client gives up (10 s); a room
  // held nowhere is refused as soon.
  const asked = Date.now();
  const [{ host, made }, unknown] = await Promise.all([room(a, 9000), askRelay(a, { join: 'QQQQQQ' }, 9000)]);
  assert.match(made.room || '', /^[A-Z]{6}$/, JSON.stringify(made));
  assert.ok(Date.now() - asked < 9000, `the room took ${Date.now() - asked} ms`);
  assert.deepStrictEqual(unknown.answer, { error: 'there is no room QQQQQQ' });
  const guest = connect(relayUrl(a));
  await guest.opened;
  guest.say({ join: made.room });
  assert.deepStrictEqual(await guest.next(), { seat: 1 });
  thaw();
  // Once it answers again, rooms are recorded again.
  await eventually(async () => {
    const { made: later, host: laterHost } = await room(a);
    laterHost.socket.close();
    return holder(later.room) === relayUrl(a);
  }, 20, 'a room recorded after the database is back');
  host.socket.close();
  guest.socket.close();
});

test('two instances racing to make rooms never share a code', async (t) => {
  // One seed: both propose the same codes in the same order, and only the
  // database keeps them apart. A long lease: on a loaded machine a worker
  // behind sixty claims may miss the short one, be taken for dead and lose
  // its codes to the other, as it should, but that is not this test.
  const racer = ['--room-seed', '7', '--room-lease', '60'];
  const [a, b] = await Promise.all([instance(racer), instance(racer)]);
  t.after(() => Promise.all([a.stop(), b.stop()]));
  const rooms = await Promise.all(Array.from({ length: 60 }, (_, i) => room(i % 2 ? a : b)));
  const codes = rooms.map(({ made }) => made.room);
  assert.ok(codes.every((code) => /^[A-Z]{6}$/.test(code)), codes.join(' '));
  assert.strictEqual(new Set(codes).size, codes.length, codes.sort().join(' '));
  // Each is recorded as the instance's that answered it.
  const recorded = new Map(pg.sql('SELECT r.code, i.url FROM relay_rooms r JOIN relay_instances i ON i.id = r.instance')
    .split('\n').map((row) => row.split('|')));
  rooms.forEach(({ made }, i) => assert.strictEqual(recorded.get(made.room), relayUrl(i % 2 ? a : b), made.room));
  for (const { host } of rooms) host.socket.close();
});

test('the game follows a relay once: a second sending on, or one to no address, is a refusal', async (t) => {
  const cases = [
    { answer: (port) => ({ elsewhere: `ws://127.0.0.1:${port}/relay` }), asked: 2,
      says: /sends the room ABCDEF on again, to ws:\/\/127\.0\.0\.1:\d+\/relay: the servers disagree/ },
    { answer: () => ({ elsewhere: 'ftp://nowhere' }), asked: 1, says: /to "ftp:\/\/nowhere", which is no relay's address/ },
    { answer: () => ({ seated: 'anywhere' }), asked: 1, says: /answered with no seat/ },
  ];
  for (const { answer, asked, says } of cases) {
    const relay = await fakeRelay(answer);
    t.after(() => relay.close());
    const ended = await play(['--relay', relay.url, '--join', 'ABCDEF'], copyDrive(), 'idle\n').ended;
    assert.strictEqual(ended.status, 1, ended.errors);
    assert.match(ended.errors, says);
    assert.strictEqual(relay.asked, asked);
  }
});
