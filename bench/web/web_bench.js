'use strict';
// The page's figures, printed and not asserted:
//   - the site's size, plain and gzipped, file by file with what each is;
//   - the time from navigation to the title picture (median of a few loads);
//   - the main thread's long tasks while the page starts;
//   - the CPU share of all of Chromium's processes on the still title, in
//     pause and over 30 s of scripted play, beside the native window's over
//     the same 30 s;
//   - Lighthouse's mobile performance score, where scripts/web bench could
//     fetch Lighthouse from npm (it runs offline against Debian's chromium).
//   NODE_PATH=build-web/npm/node_modules node bench/web/web_bench.js
const { spawn, execFile } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const t = require('../../tests/web/support');

const what = {
  'korvalix.wasm': 'the game, its hosts and the OPL2 core, compiled',
  'korvalix.js': 'Emscripten\'s runtime: file system, IndexedDB, sleeps',
  'korvalix.data': 'the installed drive: eleven pictures, help text, scores, speed',
  'page.js': 'the page: canvas, keys, pads, rest, sound, panels and notes',
  'layout.js': 'the picture\'s size in device pixels', 'touch.js': 'the touch controls',
  'typing.js': 'the device keyboard, composition included', 'drive.js': 'the player\'s drive: IndexedDB, one tab at a time',
  'online.js': 'the hall of fame on korvalix-server',
  'index.html': 'the page', 'style.css': 'the page\'s layout', 'sw.js': 'the offline copy',
  'manifest.webmanifest': 'the app manifest', 'licenses.html': 'the licences', 'adplug-COPYING.txt': 'the LGPL',
};

function siteSize() {
  let plain = 0, gzipped = 0;
  const rows = [];
  for (const name of fs.readdirSync(t.site).sort()) {
    const bytes = fs.readFileSync(path.join(t.site, name));
    const packed = zlib.gzipSync(bytes, { level: 9 }).length;
    plain += bytes.length;
    gzipped += packed;
    rows.push([name, bytes.length, packed, what[name] || (name.endsWith('.png') ? 'an icon' : '')]);
  }
  console.log('site size (bytes)            plain    gzipped');
  for (const [name, p, g, w] of rows) console.log(`  ${name.padEnd(24)} ${String(p).padStart(9)} ${String(g).padStart(9)}  ${w}`);
  console.log(`  ${'total'.padEnd(24)} ${String(plain).padStart(9)} ${String(gzipped).padStart(9)}`);
}

// Tasks of more than 50 ms on the main thread from navigation until the
// title has stood for a second: what keeps a phone from answering a touch.
async function longTasksAtStart(browser, site) {
  const title = t.nativeRun({ script: 'idle*3', seed: 1 });
  const { context, page } = await t.openPage(browser);
  await page.evaluateOnNewDocument(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.longTasks.push(e.duration); })
      .observe({ type: 'longtask', buffered: true });
  });
  await page.goto(site.url);
  await t.waitForPicture(page, title.png, 30000);
  await t.sleep(1000);
  const tasks = await page.evaluate('window.longTasks');
  await context.close();
  title.cleanUp();
  const blocking = tasks.reduce((sum, d) => sum + Math.max(0, d - 50), 0);
  console.log(`long tasks while the page starts: ${tasks.length}, the longest ${Math.round(Math.max(0, ...tasks))} ms,` +
              ` ${Math.round(blocking)} ms blocking in all`);
}

// The site is served from this process, so Lighthouse runs beside it, not blocking it.
async function lighthouseScore(site) {
  const cli = path.join(t.source, 'build-web', 'lighthouse', 'node_modules', '.bin', 'lighthouse');
  if (!fs.existsSync(cli)) { console.log('Lighthouse: not installed (scripts/web bench fetches it from npm)'); return; }
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'korvalix-lighthouse-')), 'report.json');
  try {
    await new Promise((resolve, reject) => execFile(cli, [site.url, '--only-categories=performance', '--form-factor=mobile', '--quiet', '--output=json',
                       `--output-path=${out}`, '--chrome-flags=--headless=new --no-sandbox --disable-background-networking'],
      { env: { ...process.env, CHROME_PATH: '/usr/bin/chromium' }, timeout: 180000 },
      (error) => (error ? reject(error) : resolve())));
    const report = JSON.parse(fs.readFileSync(out, 'utf8'));
    const audit = (name) => report.audits[name].displayValue;
    console.log(`Lighthouse, mobile: performance ${Math.round(report.categories.performance.score * 100)}` +
                ` (total blocking time ${audit('total-blocking-time')}, largest contentful paint ${audit('largest-contentful-paint')},` +
                ` first contentful paint ${audit('first-contentful-paint')})`);
  } catch (error) {
    console.log(`Lighthouse: could not run (${error.message.split('\n')[0]})`);
  } finally {
    fs.rmSync(path.dirname(out), { recursive: true, force: true });
  }
}

async function timeToTitle(browser, site) {
  const title = t.nativeRun({ script: 'idle*3', seed: 1 });
  const times = [];
  for (let i = 0; i < 7; ++i) {
    const { context, page } = await t.openPage(browser);
    const start = Date.now();
    await page.goto(site.url);
    await t.waitForPicture(page, title.png, 30000);
    times.push(Date.now() - start);
    await context.close();
  }
  title.cleanUp();
  times.sort((a, b) => a - b);
  console.log(`navigation to the title picture: median ${times[3]} ms (fastest ${times[0]}, slowest ${times[6]}, 7 loads)`);
}

// User and system time of a process and all its descendants, in seconds.
function cpuSeconds(rootPid) {
  const ticks = 100;  // USER_HZ
  const children = new Map();
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const text = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      stats.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticks);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  const walk = (pid) => { total += stats.get(pid) || 0; for (const child of children.get(pid) || []) walk(child); };
  walk(rootPid);
  return total;
}

const playSeconds = 30;
const idleSeconds = 20;

// The CPU share of all of Chromium's processes over `seconds`, with one page
// open in the state `reach` brings it to.
async function cpuShareOf(browser, seconds, reach) {
  const { context, page } = await t.openPage(browser);
  await reach(page);
  const pid = browser.process().pid;
  const before = cpuSeconds(pid);
  await t.sleep(seconds * 1000);
  const used = cpuSeconds(pid) - before;
  const ended = await page.evaluate('window.korvalixResult !== undefined');
  await context.close();
  return { share: 100 * used / seconds, ended };
}

async function pageCpuShares(browser, site) {
  const title = t.nativeRun({ script: 'idle*3', seed: 1 });
  const toTitle = async (page) => {
    await page.goto(site.url);
    await t.waitForPicture(page, title.png);
    await t.sleep(1000);  // past loading
  };
  const idle = await cpuShareOf(browser, idleSeconds, toTitle);
  console.log(`page, ${idleSeconds} s on the still title: ${idle.share.toFixed(1)} % of one core (all of Chromium's processes)`);
  const paused = await cpuShareOf(browser, idleSeconds, async (page) => {
    await toTitle(page);
    await page.focus('canvas');
    await t.press(page, ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'Enter', 'Space']);
    await page.keyboard.type('Ace', { delay: 80 });
    await t.press(page, ['Enter', 'Space']);
    await t.sleep(1500);
    await t.press(page, ['p']);
    await t.sleep(500);
  });
  console.log(`page, ${idleSeconds} s in pause: ${paused.share.toFixed(1)} % of one core`);
  title.cleanUp();
  const play = await cpuShareOf(browser, playSeconds, async (page) => {
    await page.goto(t.pageAddress(site.url, { script: t.script('long_game.txt') }));
    await t.sleep(2000);  // past loading
  });
  console.log(`page, ${playSeconds} s of scripted play: ${play.share.toFixed(1)} % of one core` +
              `${play.ended ? ' - the script ended early' : ''}`);
}

async function windowCpuShare() {
  const drive = fs.mkdtempSync(path.join(os.tmpdir(), 'korvalix-bench-'));
  fs.cpSync(t.readyDrive, path.join(drive, 'drive'), { recursive: true });
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1024x768x24', t.binary, '--drive', path.join(drive, 'drive'),
                                   '--script', path.join(__dirname, '..', '..', 'tests', 'web', 'scripts', 'long_game.txt')],
                      { stdio: 'ignore', env: { ...process.env, SDL_AUDIODRIVER: 'dummy' } });
  await t.sleep(2000);
  const game = () => {
    for (const entry of fs.readdirSync('/proc'))
      if (/^\d+$/.test(entry)) {
        try { if (fs.readlinkSync(`/proc/${entry}/exe`) === t.binary && cpuSeconds(Number(entry)) >= 0) {
          const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
          const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
          if (Number(fields[1]) > 1) return Number(entry);
        } } catch { /* not ours */ }
      }
    return null;
  };
  const pid = game();
  if (!pid) { console.log('native window: could not be started'); child.kill(); return; }
  const before = cpuSeconds(pid);
  await t.sleep(playSeconds * 1000);
  const used = cpuSeconds(pid) - before;
  process.kill(pid, 'SIGTERM');
  await new Promise((resolve) => child.on('exit', resolve));
  fs.rmSync(drive, { recursive: true, force: true });
  console.log(`native window, the same ${playSeconds} s: ${(100 * used / playSeconds).toFixed(1)} % of one core (the game's process)`);
}

(async () => {
  siteSize();
  const browser = await t.launchBrowser();
  const site = await t.startSite();
  try {
    await timeToTitle(browser, site);
    await longTasksAtStart(browser, site);
    await pageCpuShares(browser, site);
    await lighthouseScore(site);
  } finally {
    await browser.close();
    site.server.close();
  }
  await windowCpuShare();
})().catch((error) => { console.error(error); process.exit(1); });
