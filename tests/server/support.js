'use strict';
// What the server's tests share: korvalix-server started on a free port of
// loopback with folders of its own, and requests to it.
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// The programs of the build, from the command line: node FILE.js SERVER GAME DRIVE
const [serverProgram, gameProgram, shippedDrive] = process.argv.slice(2);

// Folders of the test's own, removed when it ends.
const scratchFolders = [];
process.on('exit', () => {
  for (const folder of scratchFolders) fs.rmSync(folder, { recursive: true, force: true });
});

function scratchFolder(prefix = 'korvalix-server-test-') {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  scratchFolders.push(folder);
  return folder;
}

// Starts korvalix-server and resolves once it listens, with its URL.
function startServer(args = [], { data = scratchFolder(), env = {} } = {}) {
  return startProgram(['--port', '0', '--data', data, '--game', gameProgram, '--drive', shippedDrive, ...args],
    /korvalix-server: (http:\/\/[^\s]+)/, { data, env });
}

// `korvalix-server verify`: workers only, on the database given.
function startWorkers(database, count = 1) {
  return startProgram(['verify', '--database', database, '--workers', String(count), '--game', gameProgram,
    '--drive', shippedDrive], /korvalix-server: (verifying)/, {});
}

function startProgram(args, ready, { data = null, env = {} }) {
  const child = spawn(serverProgram, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  return new Promise((resolve, reject) => {
    let stdout = '';
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`no start: ${stderr}`)); }, 20000);
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const found = ready.exec(stdout);
      if (found) {
        clearTimeout(timer);
        resolve({
          url: found[1], child, data, stderr: () => stderr,
          stop: () => new Promise((done) => {
            if (child.exitCode !== null || child.signalCode !== null) return done();
            child.once('exit', done);
            child.kill('SIGTERM');
          }),
        });
      }
    });
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`exited ${code}: ${stderr}`)); });
  });
}

async function getJson(url, options = {}) {
  const response = await fetch(url, options);
  const text = await response.text();
  let body;
  try { body = JSON.parse(text); } catch { body = text; }
  return { status: response.status, headers: response.headers, body };
}

function postJson(url, value, headers = {}) {
  return getJson(url, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers },
                        body: typeof value === 'string' ? value : JSON.stringify(value) });
}

// A raw request, for what fetch will not send (dot segments, broken escapes).
function rawRequest(url, text) {
  const net = require('net');
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), hostname, () => socket.end(text));
    let answer = '';
    socket.on('data', (chunk) => { answer += chunk; });
    socket.on('end', () => resolve(answer));
    socket.on('error', reject);
    socket.setTimeout(10000, () => { socket.destroy(); reject(new Error('no answer')); });
  });
}

module.exports = { startWorkers, serverProgram, gameProgram, shippedDrive, scratchFolder, startServer, getJson, postJson, rawRequest };

// A ticket, aged in the store by `ageSeconds` (as if the game had been played
// that long), and a run submitted with it.
async function ticket(server) {
  const answer = await postJson(new URL('api/tickets', server.url), {});
  if (answer.status !== 201) throw new Error(`no ticket: ${answer.status} ${JSON.stringify(answer.body)}`);
  return answer.body;
}

function ageTicket(store, id, seconds) {
  if (!/^[0-9a-f]+$/.test(id)) throw new Error('not a ticket id');
  store.sql(`UPDATE tickets SET issued = issued - ${Math.round(seconds * 1000)} WHERE id = '${id}'`);
}

async function submitRun(server, store, script, { ageSeconds = 3600, extra = {} } = {}) {
  const dealt = await ticket(server);
  if (ageSeconds) ageTicket(store, dealt.ticket, ageSeconds);
  const answer = await postJson(new URL('api/runs', server.url), { ticket: dealt.ticket, script, ...extra });
  return { ticket: dealt, answer };
}

async function waitForRun(server, run, seconds = 120) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const answer = await getJson(new URL(`api/runs/${run}`, server.url));
    if (answer.status !== 200 && answer.status !== 503) throw new Error(`run ${run}: ${answer.status}`);
    if (answer.status === 200 && answer.body.status !== 'queued') return answer.body;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`run ${run} still queued after ${seconds} s`);
}

// What the game itself says at the end of the same script on a fresh drive.
function nativeGameEnds(script, seed, { speed = null } = {}) {
  const { execFileSync } = require('child_process');
  const folder = scratchFolder('korvalix-native-');
  fs.cpSync(shippedDrive, path.join(folder, 'drive'), { recursive: true });
  if (speed !== null) fs.writeFileSync(path.join(folder, 'drive', 'KORVALIX', 'speed.cfg'), ` ${speed} \r\n`);
  fs.writeFileSync(path.join(folder, 'run.txt'), script);
  execFileSync(gameProgram, ['--headless', '--drive', path.join(folder, 'drive'), '--seed', String(seed),
    '--script', path.join(folder, 'run.txt'), '--game-ends', path.join(folder, 'ends.json')]);
  const ends = JSON.parse(fs.readFileSync(path.join(folder, 'ends.json'), 'utf8'));
  fs.rmSync(folder, { recursive: true, force: true });
  return ends;
}

function gameBuild() {
  const { execFileSync } = require('child_process');
  return execFileSync(gameProgram, ['--version']).toString().split('\n')[0];
}

Object.assign(module.exports, { ticket, ageTicket, submitRun, waitForRun, nativeGameEnds, gameBuild });

// The netplay relay: its WebSocket address on a server, and a WebSocket with
// its messages queued (node's own, --experimental-websocket on node 20):
// next() resolves with the next one, {closed: true} once it is closed.
function relayUrl(server) { return new URL('relay', server.url).href.replace(/^http/, 'ws'); }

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
        const waiter = (item) => { clearTimeout(timer); resolve(item); };
        // A wait that gave up takes nothing that comes later.
        const timer = setTimeout(() => { waiting.splice(waiting.indexOf(waiter), 1); reject(new Error('nothing came')); }, ms);
        waiting.push(waiter);
      });
    },
    say(words) { socket.send(JSON.stringify(words)); },
  };
}

// A room made on `server`: its host's connection and the relay's answer.
async function room(server, ms = 5000) {
  const host = connect(relayUrl(server));
  await host.opened;
  host.say({ create: true });
  const made = await host.next(ms);
  return { host, made };
}

// The relay's first answer to one word, and whether it closed after it.
async function askRelay(server, words, ms = 5000) {
  const client = connect(relayUrl(server));
  await client.opened;
  client.say(words);
  const answer = await client.next(ms);
  const after = await client.next().catch(() => ({}));
  if (!after.closed) client.socket.close();
  return { answer, closed: !!after.closed };
}

// A headless korvalix with its own key script on `drive`; ended resolves
// with its status, its stderr and its state dump. `command` is the program
// and what goes before the game's own arguments: the build's game, or
// another build, such as the Windows one under Wine; `env` goes over this
// process's environment.
function play(args, drive, keys, command = [gameProgram], env = {}) {
  fs.writeFileSync(path.join(drive, '..', 'keys.txt'), keys);
  const state = path.join(drive, '..', 'state.json');
  const child = spawn(command[0], [...command.slice(1), '--headless', '--drive', drive, '--dump-state', state,
    ...(keys ? ['--script', path.join(drive, '..', 'keys.txt')] : []), ...args],
  { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, ...env } });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const killer = setTimeout(() => child.kill('SIGKILL'), 120000);
  const ended = new Promise((resolve) => child.once('exit', (status) => {
    clearTimeout(killer);
    resolve({ status, errors, state: () => fs.readFileSync(state, 'utf8') });
  }));
  return { child, ended, errors: () => errors };
}

function copyDrive() {
  const folder = scratchFolder('korvalix-relay-');
  const drive = path.join(folder, 'drive');
  fs.cpSync(shippedDrive, drive, { recursive: true });
  return drive;
}

// A two-pilot game through the relay: the host opens it and flies, the
// guest types its name and flies pilot 2.
const repeat = (tokens, times) => Array(times).fill(tokens).join(' ');
const relayKeys = {
  hostKeys: `seed=11 right*2 space space "Ann" enter ${repeat('idle*10 space', 30)} idle*30 ${repeat('up*3 space*20 idle*20 down*3 space*20 idle*20', 20)} idle*100\n`,
  guestKeys: `${repeat('"Bob" enter idle*3', 400)} ${repeat('down idle*5 enter*5 up idle*5 enter*5', 40)} idle*300\n`,
};

// The code of the room a `--relay URL --host` game opened, from what it says.
async function roomOpenedBy(game) {
  for (let i = 0; i < 200; ++i) {
    const code = (/room ([A-Z]{6})/.exec(game.errors()) || [])[1];
    if (code) return code;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no room was opened: ${game.errors()}`);
}

// A two-pilot game: the host opens its room through `hostServer`'s relay,
// its guest and a spectator are given `joinServer`'s; all three must end in
// the host's state. Resolves with the room's code and the three ends.
// `programs` may give each seat another command than the build's game, and
// `env` goes over this process's environment for each.
async function gameThroughRelay(hostServer, joinServer, programs = {}, env = {}) {
  const assert = require('node:assert');
  const { hostKeys, guestKeys } = relayKeys;
  const hostGame = play(['--relay', hostServer.url, '--host'], copyDrive(), hostKeys, programs.host, env);
  const code = await roomOpenedBy(hostGame);
  const guestGame = play(['--relay', joinServer.url, '--join', code], copyDrive(), guestKeys, programs.guest, env);
  // A guest turned away leaves the host waiting for another.
  guestGame.ended.then(({ status }) => status !== 0 && hostGame.child.kill());
  await new Promise((resolve) => setTimeout(resolve, 300));
  const watcherGame = play(['--relay', joinServer.url, '--watch', code], copyDrive(), '', programs.watcher, env);
  const [host, guest, watcher] = await Promise.all([hostGame.ended, guestGame.ended, watcherGame.ended]);
  const said = `host: ${host.errors}\nguest: ${guest.errors}\nspectator: ${watcher.errors}`;
  assert.deepStrictEqual([host.status, guest.status, watcher.status], [0, 0, 0], said);
  assert.strictEqual(guest.state(), host.state());
  assert.strictEqual(watcher.state(), host.state());
  assert.match(host.state(), /"playerCount": 2/);
  return { code, host, guest, watcher };
}

// Polls `check` every 50 ms until it holds, `seconds` at most.
async function eventually(check, seconds, what) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    if (await check()) return;
    if (Date.now() > until) throw new Error(`not within ${seconds} s: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

Object.assign(module.exports, { relayUrl, connect, room, askRelay, play, copyDrive, roomOpenedBy, eventually, gameThroughRelay });

// A stand-in relay on a free port of loopback that answers every first word
// with `answer(port)` (a JSON value) and closes, to see what the game makes
// of answers no korvalix-server gives. `asked` counts the connections.
function fakeRelay(answer) {
  const net = require('net');
  const crypto = require('crypto');
  const relay = { asked: 0 };
  const server = net.createServer((socket) => {
    let buffer = Buffer.alloc(0);
    let upgraded = false;
    let answered = false;
    socket.on('error', () => {});
    socket.on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      if (!upgraded) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const key = /sec-websocket-key: *(\S+)/i.exec(buffer.subarray(0, end).toString())[1];
        const accept = crypto.createHash('sha1').update(key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
        socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
        upgraded = true;
        buffer = buffer.subarray(end + 4);
      }
      // The client's first frame (small, masked): answer it and close.
      if (answered || buffer.length < 2 || buffer.length < 6 + (buffer[1] & 0x7f)) return;
      answered = true;
      relay.asked += 1;
      const words = Buffer.from(JSON.stringify(answer(relay.port)));
      socket.end(Buffer.concat([Buffer.from([0x81, words.length]), words, Buffer.from([0x88, 0])]));
      buffer = Buffer.alloc(0);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    relay.port = server.address().port;
    relay.url = `http://127.0.0.1:${relay.port}/`;
    relay.close = () => new Promise((done) => server.close(done));
    resolve(relay);
  }));
}

Object.assign(module.exports, { fakeRelay });
