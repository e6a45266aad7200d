'use strict';
// The page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core. Scripted runs must end exactly as the native headless runs
// of the same scripts and seeds; live runs take real key events and touches;
// the player's files survive a reload. No page may log an error.
//   node tests/web/browser_tests.js   (KORVALIX_SITE, KORVALIX_BINARY, KORVALIX_DRIVE override the paths)
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const t = require('./support');

let browser, site, titlePicture;
before(async () => {
  browser = await t.launchBrowser();
  site = await t.startSite();
  const native = t.nativeRun({ script: 'idle*3', seed: 1 });
  titlePicture = native.png;
  native.cleanUp();
});
after(async () => {
  await browser?.close();
  site?.server.close();
});

// Through the title menu to the first mission, as a player does it: the
// crosshair onto "1 p", Enter, the explanation, the name, the briefing.
const toTheFirstMission = 'left*3 enter space "Ace" enter space';
// From the title: the crosshair onto "Quit !" and the space bar.
const toQuit = ['ArrowRight', 'ArrowRight', ...Array(8).fill('ArrowDown'), 'Space'];

describe('scripted runs end on the state and pixels of the native run', () => {
  const cases = [
    { name: 'a long game from the title to its crash and back', script: 'long_game.txt' },
    { name: 'the install dialog in text mode', script: 'install_dialog.txt', drive: 'bare' },
    { name: 'a crash ending that writes a score', script: 'crash_ending.txt', scores: true },
    { name: 'a game with the sound switch on', script: 'sound_game.txt', sound: true },
    { name: 'seed= wins over the script\'s own', script: 'sound_game.txt', seed: 11 },
    { name: 'a run paced like a live game', script: 'install_dialog.txt', drive: 'bare', paced: true },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const text = t.script(c.script);
      const native = t.nativeRun({ script: text, seed: c.seed, sound: c.sound, pointerFile: c.drive !== 'bare' });
      const { context, page, problems } = await t.openPage(browser);
      try {
        const params = { script: text };
        if (!c.paced) params.fast = '1';
        if (c.seed !== undefined) params.seed = String(c.seed);
        if (c.sound) params.sound = '1';
        if (c.drive) params.drive = c.drive;
        await page.goto(t.pageAddress(site.url, params));
        const result = await t.resultOf(page);
        await t.assertSameEnd(page, result, native);
        if (c.scores) {
          const written = await page.evaluate(() => Array.from(FS.readFile('/memory/KORVALIX/scores.1')));
          assert.deepEqual(Buffer.from(written), fs.readFileSync(path.join(native.drive, 'KORVALIX', 'scores.1')));
          assert.notDeepEqual(Buffer.from(written), fs.readFileSync(path.join(t.source, 'data', 'scores.1')),
                              'the crash put the score into the table');
        }
        assert.deepEqual(problems, []);
      } finally {
        native.cleanUp();
        await context.close();
      }
    });
  }

  test('the result is set once, at the end, also for a script that cannot be read', async () => {
    const { context, page, problems } = await t.openPage(browser);
    try {
      await page.goto(t.pageAddress(site.url, { fast: '1', script: '"unclosed' }));
      const result = await t.resultOf(page);
      assert.deepEqual(result, { status: 2, state: null });
      assert.deepEqual(problems.filter((p) => !p.includes('unclosed')), []);
    } finally {
      await context.close();
    }
  });
});

// Every case of the behaviour corpus that a page can run (a key script on
// the installed drive, or on one without its pointer file), replayed in
// the page and natively.
describe('the behaviour corpus in the page', () => {
  const corpus = path.join(t.source, 'tests', 'corpus');
  const lines = fs.readFileSync(path.join(corpus, 'cases.txt'), 'utf8').split('\n');
  for (const line of lines) {
    if (!line.trim() || line.startsWith('#')) continue;
    const [name, scriptName, setUp, options] = line.split('|').map((field) => field.trim());
    if (!scriptName.endsWith('.txt') || options !== '-' || !['-', 'rm korvalix.dat'].includes(setUp)) continue;
    test(name, async () => {
      const text = fs.readFileSync(path.join(corpus, 'scripts', scriptName), 'utf8');
      const bare = setUp === 'rm korvalix.dat';
      const native = t.nativeRun({ script: text, pointerFile: !bare });
      const { context, page, problems } = await t.openPage(browser);
      try {
        const params = { fast: '1', script: text };
        if (bare) params.drive = 'bare';
        await page.goto(t.pageAddress(site.url, params));
        const result = await t.resultOf(page);
        await t.assertSameEnd(page, result, native);
        assert.deepEqual(problems, []);
      } finally {
        native.cleanUp();
        await context.close();
      }
    });
  }
});

// The corpus's won game, which no key script can play (the pilot's energy
// is topped up between frames), comes from the page's test build: the same
// page and host with the autopilot of the native case.
describe('the won game in the page\'s test build', () => {
  let testSite;
  before(async () => { testSite = await t.startSite(t.testSite); });
  after(() => testSite?.server.close());

  test('the autopilot wins the game on the state, pixels and scores of the native run', async () => {
    const native = t.nativeWonGame();
    const { context, page, problems } = await t.openPage(browser);
    try {
      assert.equal(native.status, 0, 'the native game is won');
      await page.goto(t.pageAddress(testSite.url, { autopilot: '1', seed: '1993', name: 'Tester', fast: '1' }));
      const result = await t.resultOf(page, 600000);
      await t.assertSameEnd(page, result, native);
      const written = await page.evaluate(() => Array.from(FS.readFile('/memory/KORVALIX/scores.1')));
      assert.deepEqual(Buffer.from(written), fs.readFileSync(path.join(native.drive, 'KORVALIX', 'scores.1')));
      assert.deepEqual(problems, []);
    } finally {
      native.cleanUp();
      await context.close();
    }
  });
});

describe('live play', () => {
  let title;
  before(() => {
    const native = t.nativeRun({ script: 'idle*3', seed: 1 });
    title = native.png;
    native.cleanUp();
  });

  test('the page reaches the title picture, with the game\'s name and icon', async () => {
    const { context, page, problems } = await t.openPage(browser);
    try {
      await page.goto(site.url);
      await t.waitForPicture(page, title);
      assert.equal(await page.title(), 'Korvalix');
      // 320x200 shown 4:3 by a whole factor of 320x240 where one fits (1024x800: three times).
      const shape = await page.$eval('canvas', (c) => [c.width, c.height, c.getBoundingClientRect().width, c.getBoundingClientRect().height]);
      assert.deepEqual(shape, [320, 200, 960, 720]);
      const icon = await page.$eval('link[rel=icon]', (link) => link.href);
      assert.equal((await page.goto(icon)).status(), 200);
      assert.equal(await page.evaluate('window.korvalixResult'), undefined);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('real key events start a one-player game', async () => {
    const explanation = t.nativeRun({ script: 'left*3 enter', seed: 1 });
    const { context, page, problems } = await t.openPage(browser);
    try {
      await page.goto(site.url);
      await t.waitForPicture(page, title);
      await page.focus('canvas');
      await t.press(page, ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'Enter']);
      await t.waitForPicture(page, explanation.png);
      await t.press(page, ['Space']);
      await page.keyboard.type('Ace', { delay: 80 });
      await t.press(page, ['Enter', 'Space']);
      await t.sleep(1500);
      await t.press(page, ['Escape']);
      await t.waitForPicture(page, title);
      await t.press(page, toQuit);
      const result = await t.resultOf(page, 30000);
      assert.equal(result.status, 0);
      assert.ok(result.state.frames > 30, `${result.state.frames} frames played`);
      assert.equal(result.state.state.pilots[0].name, 'Ace');
      assert.equal(result.state.state.pilots[1].name, '');
      assert.deepEqual(problems, []);
    } finally {
      explanation.cleanUp();
      await context.close();
    }
  });

  test('a speed saved with "+" and Esc is there after a reload', async () => {
    const native = t.nativeRun({ script: `${toTheFirstMission} idle*60 + + + idle*20 esc idle*3`, seed: 1 });
    const shipped = native.state.state.gameSpeed;
    const savedNatively = Number(fs.readFileSync(path.join(native.drive, 'KORVALIX', 'speed.cfg'), 'latin1').trim());
    native.cleanUp();
    assert.notEqual(savedNatively, 2000, 'three steps change the speed');
    const { context, page, problems } = await t.openPage(browser);
    try {
      await page.goto(site.url);
      await t.waitForPicture(page, title);
      await page.focus('canvas');
      await t.press(page, ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'Enter', 'Space']);
      await page.keyboard.type('Ace', { delay: 80 });
      await t.press(page, ['Enter', 'Space']);
      await t.sleep(1500);
      await page.keyboard.type('+++', { delay: 150 });
      await t.sleep(500);
      await t.press(page, ['Escape']);
      await t.waitForPicture(page, title);
      await t.sleep(1000);  // the drive is saved in the background
      await page.reload();
      await t.waitForPicture(page, title);
      // The saved drive, read by a scripted run that asks for it; a plain
      // scripted run keeps to the installed drive.
      await page.goto(t.pageAddress(site.url, { fast: '1', drive: 'saved', script: 'idle' }));
      assert.equal((await t.resultOf(page)).state.state.gameSpeed, savedNatively);
      await page.goto(t.pageAddress(site.url, { fast: '1', script: 'idle' }));
      assert.equal((await t.resultOf(page)).state.state.gameSpeed, 2000);
      assert.equal(shipped, savedNatively);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('touch controls steer and fire', async () => {
    const { context, page, problems } = await t.openPage(browser, { touch: true });
    const tap = async (selector, times = 1) => {
      for (let i = 0; i < times; ++i) {
        await page.tap(`#touch ${selector}`);
        await t.sleep(120);
      }
    };
    try {
      await page.goto(site.url);
      await t.waitForPicture(page, title);
      assert.equal(await page.$eval('#touch', (touch) => touch.hidden), false);
      await tap('[data-code=ArrowLeft]', 3);
      await tap('.keys [data-code=Enter]');
      await tap('.fire');
      await tap('#type');
      await page.keyboard.type('Ace', { delay: 80 });
      await tap('.keys [data-code=Enter]');
      await tap('.fire');
      await t.sleep(1000);
      await tap('[data-code=ArrowUp]');
      await tap('.fire', 3);
      await t.sleep(300);
      await tap('.keys [data-code=Escape]');
      await t.waitForPicture(page, title);
      await tap('[data-code=ArrowRight]', 2);
      await tap('[data-code=ArrowDown]', 8);
      await tap('.fire');  // the space bar chooses "Quit !"
      const result = await t.resultOf(page, 30000);
      const pilot = result.state.state.pilots[0];
      assert.equal(pilot.name, 'Ace');
      assert.equal(pilot.steering, 3, 'the last steering key was up');
      assert.ok(pilot.missiles.some((m) => m.x !== 0), 'a missile left the helicopter');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('a pad in the standard layout steers the menu and Start chooses', async () => {
    const explanation = t.nativeRun({ script: 'left*3 enter', seed: 1 });
    const { context, page, problems } = await t.openPage(browser);
    try {
      // A pad the page can see, whose buttons the test holds and lets go.
      await page.evaluateOnNewDocument(() => {
        const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
        window.testPad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', buttons, axes: [0, 0, 0, 0] };
        navigator.getGamepads = () => [window.testPad];
      });
      await page.goto(site.url);
      await t.waitForPicture(page, title);
      const hold = async (index, pressed) => {
        await page.evaluate((i, p) => { window.testPad.buttons[i].pressed = p; }, index, pressed);
        await t.sleep(120);
      };
      for (let i = 0; i < 2; ++i) { await hold(14, true); await hold(14, false); }  // the D-pad, left
      // The stick leans left: one more step, however long it is held.
      await page.evaluate(() => { window.testPad.axes[0] = -0.9; });
      await t.sleep(300);
      await page.evaluate(() => { window.testPad.axes[0] = 0; });
      await t.sleep(120);
      await hold(9, true);  // Start is Enter
      await hold(9, false);
      await t.waitForPicture(page, explanation.png);
      assert.deepEqual(problems, []);
    } finally {
      explanation.cleanUp();
      await context.close();
    }
  });

  test('a recorded script opened from a file plays in the page', async () => {
    const text = t.script('crash_ending.txt');
    const native = t.nativeRun({ script: text });
    const { context, page, problems } = await t.openPage(browser);
    try {
      await page.goto(t.pageAddress(site.url, { fast: '1' }));
      const input = await page.$('#script-file');
      const file = path.join(t.source, 'tests', 'web', 'scripts', 'crash_ending.txt');
      await Promise.all([page.waitForNavigation(), input.uploadFile(file)]);
      const result = await t.resultOf(page);
      assert.deepEqual(result.state, native.state);
      assert.equal(await t.canvasDifference(page, native.png), null);
      assert.deepEqual(problems, []);
    } finally {
      native.cleanUp();
      await context.close();
    }
  });

  test('reset forgets the saved speed', async () => {
    const { context, page, problems } = await t.openPage(browser);
    try {
      // A speed saved by a scripted run on the saved drive, as a live game saves it.
      await page.goto(t.pageAddress(site.url, { fast: '1', drive: 'saved', script: `${toTheFirstMission} idle*30 + idle*5 esc idle` }));
      const saved = (await t.resultOf(page)).state.state.gameSpeed;
      await t.sleep(500);
      await page.goto(t.pageAddress(site.url, { fast: '1', drive: 'saved', script: 'idle' }));
      assert.equal((await t.resultOf(page)).state.state.gameSpeed, saved);
      assert.notEqual(saved, 2000);
      page.once('dialog', (dialog) => dialog.accept());
      await Promise.all([page.waitForNavigation(), page.click('#reset')]);
      await t.waitForPicture(page, title);  // a live game on the shipped tables
      await page.goto(t.pageAddress(site.url, { fast: '1', drive: 'saved', script: 'idle' }));
      assert.equal((await t.resultOf(page)).state.state.gameSpeed, 2000);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('a damaged saved entry outside the saved folder never reaches the installed game', async () => {
    const { context, page, problems } = await t.openPage(browser);
    try {
      await page.goto(t.pageAddress(site.url, { fast: '1', drive: 'saved', script: 'idle' }));
      assert.equal((await t.resultOf(page)).status, 0);
      await t.sleep(500);
      // Entries keyed by paths outside /saved, as a damaged or foreign
      // database may hold them: the title picture and a climb out of /saved.
      await page.evaluate(() => new Promise((resolve, reject) => {
        const open = indexedDB.open('/saved');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const transaction = db.transaction(['FILE_DATA'], 'readwrite');
          const store = transaction.objectStore('FILE_DATA');
          const garbage = { timestamp: new Date(), mode: 33188, contents: new Uint8Array([1, 2, 3]) };
          store.put(garbage, '/installed/KORVALIX/alku.gif');
          store.put(garbage, '/saved/../installed/KORVALIX/selitys.gif');
          transaction.oncomplete = () => { db.close(); resolve(); };
          transaction.onerror = () => reject(transaction.error);
        };
      }));
      await page.goto(t.pageAddress(site.url, { fast: '1', drive: 'saved', script: 'idle' }));
      const result = await t.resultOf(page);
      assert.equal(result.status, 0);
      assert.equal(result.state.picture, 'alku.gif');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test('once loaded, the page plays offline', async () => {
    const { context, page, problems } = await t.openPage(browser);
    try {
      await page.goto(site.url);
      await t.waitForPicture(page, title);
      await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        // Every file of the site is in the offline copy before going offline.
        for (;;) {
          const cache = await caches.open('korvalix');
          if ((await cache.keys()).length >= 14) return;
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      });
      await page.setOfflineMode(true);
      await page.reload();
      await t.waitForPicture(page, title);
      await page.setOfflineMode(false);
      assert.deepEqual(problems.filter((p) => !p.startsWith('request failed')), []);
    } finally {
      await context.close();
    }
  });

  test('sound starts with the first key, and mute silences only the output', async () => {
    const { context, page, problems } = await t.openPage(browser);
    try {
      await page.goto(t.pageAddress(site.url, { sound: '1' }));
      await t.waitForPicture(page, title);
      assert.equal((await page.evaluate(() => KorvalixPage.sound())).state, 'not started');
      assert.equal(await page.$eval('#mute', (b) => b.hidden), false);
      await page.focus('canvas');
      await t.press(page, ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'Enter', 'Space']);
      await page.keyboard.type('Ace', { delay: 80 });
      await t.press(page, ['Enter', 'Space']);
      await page.keyboard.type('    ', { delay: 100 });  // missiles away
      await t.sleep(1000);
      const sound = await page.evaluate(() => KorvalixPage.sound());
      assert.equal(sound.state, 'running');
      assert.ok(sound.blocksPlayed > 0, 'the sound of the chip reaches the output');
      await page.click('#mute');
      assert.equal((await page.evaluate(() => KorvalixPage.sound())).muted, true);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

// The page around the game: sizes, touch, typing, messages, replays, tabs, keyboard, server.
require('./page_tests')({ browser: () => browser, site: () => site, title: () => titlePicture });
