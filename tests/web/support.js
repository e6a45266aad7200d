'use strict';
// What the browser tests share: the site on a local server, Debian's
// chromium through puppeteer-core, native headless runs of the same scripts
// to hold the page against, and the page's console watched for errors.
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const assert = require('node:assert/strict');
const puppeteer = require('puppeteer-core');
const { serveSite } = require('./site_server');

const root = path.resolve(__dirname, '..', '..');
const source = root;
const site = path.resolve(process.env.KORVALIX_SITE || path.join(root, 'build-web', 'site'));
// The page's test build beside it, and the native player of the corpus's won game.
const testSite = path.resolve(process.env.KORVALIX_TEST_SITE || path.join(root, 'build-web', 'site-test'));
const wholeGame = path.resolve(process.env.KORVALIX_WHOLE_GAME || path.join(root, 'build', 'tests', 'corpus_whole_game'));
const binary = path.resolve(process.env.KORVALIX_BINARY || path.join(root, 'build', 'korvalix'));
const readyDrive = path.resolve(process.env.KORVALIX_DRIVE || path.join(root, 'build', 'drive'));
const scripts = path.join(__dirname, 'scripts');

function script(name) {
  return fs.readFileSync(path.join(scripts, name), 'utf8');
}

// Debian's chromium, headless, with nothing fetched from anywhere; `more`
// are further switches.
async function launchBrowser(more = []) {
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--no-first-run', '--disable-default-apps', '--mute-audio', ...more];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
}

// A site (the shipped one unless told) on a free port, for the whole run.
async function startSite(folder = site) {
  const server = await serveSite(folder);
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// A page in its own browser context (its own IndexedDB), with every page
// error and console error collected.
async function openPage(browser, { touch = false } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console error: ${message.text()}`); });
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  if (touch) await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true });
  else await page.setViewport({ width: 1024, height: 800 });
  return { context, page, problems };
}

function pageAddress(url, params) {
  const search = new URLSearchParams(params).toString();
  return search ? `${url}?${search}` : url;
}

// window.korvalixResult once the run has ended.
async function resultOf(page, timeout = 120000) {
  await page.waitForFunction('window.korvalixResult !== undefined', { timeout, polling: 100 });
  return page.evaluate('window.korvalixResult');
}

// A native program run on a fresh copy of the ready drive, in a folder of its
// own: its exit status, state, screenshot and the drive it leaves.
function onFreshDrive(program, argsFor, { pointerFile = true } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvalix-web-'));
  const drive = path.join(dir, 'drive');
  fs.cpSync(readyDrive, drive, { recursive: true });
  if (!pointerFile) fs.rmSync(path.join(drive, 'korvalix.dat'));
  const files = { dir, drive, state: path.join(dir, 'state.json'), png: path.join(dir, 'shot.png') };
  let status = 0;
  try {
    execFileSync(program, argsFor(files), { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    status = error.status;
  }
  return {
    status,
    state: JSON.parse(fs.readFileSync(files.state, 'utf8')),
    png: fs.readFileSync(files.png).toString('base64'),
    drive,
    cleanUp: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

// A native headless run of the same script.
function nativeRun({ script: text, seed, sound = false, pointerFile = true }) {
  return onFreshDrive(binary, ({ dir, drive, state, png }) => {
    fs.writeFileSync(path.join(dir, 'script.txt'), text);
    const args = ['--headless', '--drive', drive, '--script', path.join(dir, 'script.txt'),
                  '--dump-state', state, '--screenshot', png];
    if (seed !== undefined) args.push('--seed', String(seed));
    if (sound) args.push('--sound', '--audio-out', path.join(dir, 'sound.wav'));
    return args;
  }, { pointerFile });
}

// The corpus's won game played natively.
function nativeWonGame() {
  return onFreshDrive(wholeGame, ({ dir, drive, state, png }) =>
    [drive, state, path.join(dir, 'screen.bin'), png]);
}

// The page's run ended as the native one did: the same status, the same
// state and every canvas pixel the same.
async function assertSameEnd(page, result, native) {
  assert.equal(result.status, native.status);
  assert.deepEqual(result.state, native.state);
  assert.equal(await canvasDifference(page, native.png), null);
}

// Gives the page window.testPngPixels(base64): the PNG decoded by the browser
// itself, as ImageData. Tests that compare the canvas with a picture use it.
async function addPngDecoder(page) {
  await page.evaluate(() => {
    window.testPngPixels = async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const scratch = document.createElement('canvas');
      scratch.width = image.width;
      scratch.height = image.height;
      const context = scratch.getContext('2d');
      context.drawImage(image, 0, 0);
      return context.getImageData(0, 0, image.width, image.height);
    };
  });
}

// How the canvas differs from a PNG: null when every pixel is the same.
async function canvasDifference(page, pngBase64) {
  await addPngDecoder(page);
  return page.evaluate(async (data) => {
    const image = await window.testPngPixels(data);
    const want = image.data;
    const screen = document.querySelector('canvas');
    if (screen.width !== image.width || screen.height !== image.height)
      return `the canvas is ${screen.width}x${screen.height}, the screenshot ${image.width}x${image.height}`;
    const got = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    let differ = 0, first = -1;
    for (let i = 0; i < want.length; i += 4)
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
        if (first < 0) first = i / 4;
        ++differ;
      }
    return differ ? `${differ} pixels differ, the first at (${first % image.width}, ${Math.floor(first / image.width)})` : null;
  }, pngBase64);
}

// Waits until the canvas shows exactly the PNG; the milliseconds it took.
async function waitForPicture(page, pngBase64, timeout = 30000) {
  const start = Date.now();
  let difference = 'nothing drawn yet';
  while (Date.now() - start < timeout) {
    difference = await canvasDifference(page, pngBase64);
    if (difference === null) return Date.now() - start;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`the picture never came: ${difference}`);
}

// Presses keys as a player does, with a pause for the game to take each.
async function press(page, keys, pause = 120) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await new Promise((resolve) => setTimeout(resolve, pause));
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// korvalix-server on a free port of loopback serving this site, with a data
// folder of its own (and `args`): its address, and stop(), which also
// removes the folder.
function startKorvalixServer(program, { workers = 1, args = [] } = {}) {
  const { spawn } = require('child_process');
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'korvalix-server-'));
  const child = spawn(program, ['--port', '0', '--data', data, '--site', site, '--game', binary,
                                '--drive', readyDrive, '--workers', String(workers), ...args],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const found = /korvalix-server: (http:\/\/\S+)/.exec(out);
      if (found) resolve({ url: found[1], stop: () => { child.kill('SIGTERM'); fs.rmSync(data, { recursive: true, force: true }); } });
    });
    child.once('exit', (code) => reject(new Error(`korvalix-server exited with ${code}`)));
  });
}

module.exports = {
  source, site, testSite, binary, readyDrive, script, launchBrowser, startSite, openPage, pageAddress, resultOf, nativeRun,
  nativeWonGame, assertSameEnd, addPngDecoder, canvasDifference, waitForPicture, press, sleep, startKorvalixServer,
};
