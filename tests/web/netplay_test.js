'use strict';
// Two pilots through korvalix-server's relay with the page: a page that opens
// a room and a native headless game that joins it, two pages, a page that
// asks an instance without the room and follows it to the one that holds it,
// and a window (on a virtual X server) that opens a room and a page that
// joins it, each pair playing one game to identical ends.
//   node tests/web/netplay_test.js SERVER   (ctest runs it as browser.netplay)
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const t = require('./support');

const serverProgram = path.resolve(process.argv[2] || path.join(t.source, 'build', 'korvalix-server'));

function startServer(args = []) {
  return t.startKorvalixServer(serverProgram, { workers: 0, args });
}

// The page and the native game must be one build to play together.
function pageIsThisBuild() {
  const version = execFileSync(t.binary, ['--version']).toString();
  const described = /\(git ([^)]+)\)/.exec(version);
  if (!described) return true;
  return fs.readFileSync(path.join(t.site, 'korvalix.wasm')).includes(Buffer.from(described[1]));
}

const repeat = (tokens, times) => Array(times).fill(tokens).join(' ');
const hostKeys = `seed=11 right*2 space space "Ann" enter ${repeat('idle*10 space', 30)} idle*30 ` +
  `${repeat('up*3 space*20 idle*20 down*3 space*20 idle*20', 6)} idle*100`;
const guestKeys = `${repeat('"Bob" enter idle*3', 400)} ${repeat('down idle*5 enter*5 up idle*5 enter*5', 30)} idle*300`;

// The room's code, from the note the page shows under the picture.
async function roomOf(page) {
  const handle = await page.waitForFunction(() => {
    const found = /room ([A-Z]{6})/.exec(document.body.innerText);
    return found && found[1];
  }, { timeout: 30000, polling: 100 });
  return handle.jsonValue();
}

// A native game through the relay at `url` (`--join CODE` or `--host`):
// headless, or with `window` a window on a virtual X server of its own,
// paced in real time as a player's is, that also leaves its last picture;
// `env` goes over this process's environment. `errors()` is what it has
// said so far, `ended` its end.
function nativePilot(url, relayArgs, keys, { window = false, env = {} } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvalix-netplay-native-'));
  fs.cpSync(t.readyDrive, path.join(dir, 'drive'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'keys.txt'), keys + '\n');
  const files = { state: path.join(dir, 'state.json'), png: path.join(dir, 'shot.png') };
  const game = ['--drive', path.join(dir, 'drive'), '--script', path.join(dir, 'keys.txt'),
                '--dump-state', files.state, '--relay', url, ...relayArgs];
  const child = window
    ? spawn('xvfb-run', ['-a', '-s', '-screen 0 1024x768x24', t.binary, ...game, '--screenshot', files.png],
            { stdio: ['ignore', 'ignore', 'pipe'],
              env: { ...process.env, SDL_AUDIODRIVER: 'dummy', XDG_CONFIG_HOME: path.join(dir, 'config'),
                     ASAN_OPTIONS: 'detect_leaks=0', ...env } })
    : spawn(t.binary, ['--headless', ...game], { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, ...env } });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const ended = new Promise((resolve) => child.once('exit', (status) => {
    const read = (file, coding) => (fs.existsSync(file) ? fs.readFileSync(file, coding) : null);
    const state = read(files.state, 'utf8');
    const png = read(files.png);
    fs.rmSync(dir, { recursive: true, force: true });
    resolve({ status, errors, state: state ? JSON.parse(state) : null, png: png && png.toString('base64') });
  }));
  return { ended, errors: () => errors, stop: () => child.kill('SIGTERM') };
}

// The room a native host opened, from what it said on stderr.
async function roomOpenedBy(native) {
  let code = null;
  for (let i = 0; i < 200 && !code; ++i) {
    await t.sleep(50);
    code = (/room ([A-Z]{6})/.exec(native.errors()) || [])[1];
  }
  assert.ok(code, native.errors());
  return code;
}

function nativeGuest(url, code) {
  return nativePilot(url, ['--join', code], guestKeys).ended;
}

const skip = pageIsThisBuild() ? false : 'the page was built from another checkout than the game (scripts/web build)';

test('a page opens a room and a native game joins it: both end alike', { skip }, async (context) => {
  const server = await startServer();
  context.after(() => server.stop());
  const browser = await t.launchBrowser();
  context.after(() => browser.close());
  const { page, problems } = await t.openPage(browser);
  await page.goto(t.pageAddress(server.url, { online: 'host', script: hostKeys, fast: '1' }));
  const code = await roomOf(page);
  assert.match(await page.evaluate(() => document.body.innerText), new RegExp(`/\\?join=${code}`));
  const native = await nativeGuest(server.url, code);
  const result = await t.resultOf(page);
  assert.equal(native.status, 0, native.errors);
  assert.equal(result.status, 0);
  assert.deepEqual(result.state, native.state);
  assert.equal(result.state.state.playerCount, 2);
  assert.equal(result.state.state.pilots[0].name, 'Ann');
  assert.deepEqual(problems, []);
});

test('two pages play one game through the relay to identical ends', { skip }, async (context) => {
  const server = await startServer();
  context.after(() => server.stop());
  const browser = await t.launchBrowser();
  context.after(() => browser.close());
  const host = await t.openPage(browser);
  await host.page.goto(t.pageAddress(server.url, { online: 'host', script: hostKeys, fast: '1' }));
  const code = await roomOf(host.page);
  const guest = await t.openPage(browser);
  await guest.page.goto(t.pageAddress(server.url, { join: code, script: guestKeys, fast: '1' }));
  const [hostEnd, guestEnd] = await Promise.all([t.resultOf(host.page), t.resultOf(guest.page)]);
  assert.equal(hostEnd.status, 0);
  assert.equal(guestEnd.status, 0);
  assert.deepEqual(guestEnd.state, hostEnd.state);
  assert.equal(hostEnd.state.state.playerCount, 2);
  assert.deepEqual(host.problems, []);
  assert.deepEqual(guest.problems, []);
});

test('a page served by another instance on the same database is sent to the room and plays it', { skip }, async (context) => {
  const { startPostgres } = require('../server/stores.js');
  const pg = startPostgres();
  context.after(() => pg.remove());
  const shared = ['--database', pg.database];
  const holder = await startServer(shared);
  context.after(() => holder.stop());
  const other = await startServer(shared);
  context.after(() => other.stop());
  const native = nativePilot(holder.url, ['--host'], hostKeys);
  const code = await roomOpenedBy(native);
  const browser = await t.launchBrowser();
  context.after(() => browser.close());
  const { page, problems } = await t.openPage(browser);
  await page.goto(t.pageAddress(other.url, { join: code, script: guestKeys, fast: '1' }));
  const [result, host] = await Promise.all([t.resultOf(page), native.ended]);
  assert.equal(host.status, 0, host.errors);
  assert.equal(result.status, 0);
  assert.deepEqual(result.state, host.state);
  assert.equal(result.state.state.playerCount, 2);
  assert.deepEqual(problems, []);
});

const noDisplay = fs.existsSync('/usr/bin/xvfb-run') ? false : 'no xvfb-run for the window';

test('a window opens a room through the relay and a page joins it: both end alike', { skip: skip || noDisplay },
     async (context) => {
  const server = await startServer();
  context.after(() => server.stop());
  const window = nativePilot(server.url, ['--host'], hostKeys, { window: true });
  context.after(() => window.stop());
  const code = await roomOpenedBy(window);
  const browser = await t.launchBrowser();
  context.after(() => browser.close());
  const { page, problems } = await t.openPage(browser);
  await page.goto(t.pageAddress(server.url, { join: code, script: guestKeys, fast: '1' }));
  const [native, result] = await Promise.all([window.ended, t.resultOf(page, 180000)]);
  assert.equal(native.status, 0, native.errors);
  assert.equal(result.status, 0);
  assert.deepEqual(result.state, native.state);
  assert.equal(result.state.state.playerCount, 2);
  assert.equal(result.state.state.pilots[0].name, 'Ann');
  // The page's canvas holds the window's last picture, pixel for pixel.
  assert.equal(await t.canvasDifference(page, native.png), null);
  assert.deepEqual(problems, []);
});

test('a page served over https meets the relay at wss://, and a native game joins through https', { skip },
     async (context) => {
  const { testAuthority, tlsFront } = require('../server/tls_front.js');
  const authority = testAuthority();
  context.after(() => authority.remove());
  const server = await startServer();
  context.after(() => server.stop());
  const credentials = authority.issue(['IP:127.0.0.1']);
  const front = await tlsFront(server.url, credentials);
  context.after(() => front.close());
  const secure = `https://127.0.0.1:${front.port}/`;
  // Chromium trusts this one server's key, as a browser trusts a real
  // server's certificate; the native game trusts the test's authority.
  const key = new crypto.X509Certificate(credentials.cert).publicKey.export({ type: 'spki', format: 'der' });
  const browser = await t.launchBrowser([
    `--ignore-certificate-errors-spki-list=${crypto.createHash('sha256').update(key).digest('base64')}`]);
  context.after(() => browser.close());
  const { page, problems } = await t.openPage(browser);
  const sockets = [];
  const devtools = await page.createCDPSession();
  await devtools.send('Network.enable');
  devtools.on('Network.webSocketCreated', ({ url }) => sockets.push(url));
  await page.goto(t.pageAddress(secure, { online: 'host', script: hostKeys, fast: '1' }));
  const code = await roomOf(page);
  const native = await nativePilot(secure, ['--join', code], guestKeys, { env: { SSL_CERT_FILE: authority.caFile } }).ended;
  const result = await t.resultOf(page);
  assert.equal(native.status, 0, native.errors);
  assert.equal(result.status, 0);
  assert.deepEqual(result.state, native.state);
  assert.equal(result.state.state.playerCount, 2);
  assert.deepEqual(sockets, [`wss://127.0.0.1:${front.port}/relay`]);
  assert.deepEqual(problems, []);
});
