'use strict';
// The page around the game on phones, tablets and desktops: the picture's
// size and evenness, the touch controls' place, typing through a predictive
// keyboard, the messages that stand where a black page would, replays kept
// in the tab, two tabs on one drive, the page's controls by keyboard and the
// bundled server. Run from browser_tests.js, which owns the browser and the site.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { KnownDevices } = require('puppeteer-core');
const t = require('./support');

module.exports = (shared) => {
  const toTheName = ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'Enter', 'Space'];
  const toQuit = ['ArrowRight', 'ArrowRight', ...Array(8).fill('ArrowDown'), 'Space'];
  const panelOf = (page) => page.evaluate(() => {
    const panel = document.getElementById('panel');
    return panel.hidden ? null : {
      title: document.getElementById('panel-title').textContent,
      text: document.getElementById('panel-text').textContent,
      actions: Array.from(document.querySelectorAll('#panel-actions a, #panel-actions button'),
                          (a) => ({ label: a.textContent, href: a.getAttribute('href') })),
    };
  });
  const waitForPanel = (page, timeout = 30000) =>
    page.waitForFunction(() => !document.getElementById('panel').hidden, { timeout, polling: 100 });

  // The canvas as placed, in device pixels, and every touch button's box.
  const geometry = (page) => page.evaluate(() => {
    const ratio = devicePixelRatio;
    const box = (element) => { const r = element.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
    const canvas = document.getElementById('screen');
    const touch = document.getElementById('touch');
    return {
      ratio, viewport: [innerWidth, innerHeight], source: canvas.width,
      canvas: box(canvas),
      touch: touch.hidden ? null : Array.from(touch.querySelectorAll('.side button'), (b) => ({ label: b.getAttribute('aria-label'), ...box(b) })),
    };
  });
  const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  const gap = (a, b) => Math.max(b.x - (a.x + a.width), a.x - (b.x + b.width), b.y - (a.y + a.height), a.y - (b.y + b.height));

  function assertWholeFactor(g, name) {
    const width = g.canvas.width * g.ratio, height = g.canvas.height * g.ratio;
    const left = g.canvas.x * g.ratio, top = g.canvas.y * g.ratio;
    const factor = Math.round(width / g.source);
    assert.ok(factor >= 1 && Math.abs(width - factor * g.source) < 0.05, `${name}: ${width} device pixels wide for ${g.source}`);
    assert.ok(Math.abs(height - width * 3 / 4) <= 1, `${name}: ${width}x${height} is not 4:3`);
    assert.ok(Math.abs(left - Math.round(left)) < 0.05 && Math.abs(top - Math.round(top)) < 0.05,
              `${name}: placed at (${left}, ${top}) device pixels`);
    return factor;
  }

  describe('the page on phones, tablets and desktops', () => {
    const desktop = (width, height, deviceScaleFactor) => ({ viewport: { width, height, deviceScaleFactor }, userAgent: '' });
    const cases = [
      // The factor wanted: the largest whole one that fits beside or below the touch controls.
      { name: 'Pixel 5 landscape', device: KnownDevices['Pixel 5 landscape'], touch: true, factor: 4, mostOfHeight: true },
      { name: 'Pixel 5 portrait', device: KnownDevices['Pixel 5'], touch: true, factor: 3 },
      { name: 'iPhone 13 landscape', device: KnownDevices['iPhone 13 landscape'], touch: true, factor: 4 },
      { name: 'iPhone SE portrait', device: KnownDevices['iPhone SE'], touch: true, factor: 2 },
      { name: 'iPad Mini landscape', device: KnownDevices['iPad Mini landscape'], touch: true, factor: 4 },
      { name: 'a desktop at 100%', device: desktop(1280, 800, 1), touch: false, factor: 3 },
      { name: 'a desktop at 125%', device: desktop(1024, 640, 1.25), touch: false, factor: 3 },
      { name: 'the text mode at 1280x800', device: desktop(1280, 800, 1), touch: false, factor: 1, bare: true },
    ];
    for (const c of cases) {
      test(`${c.name}: a whole factor of device pixels, 4:3, the touch controls ${c.touch ? 'beside or below it' : 'absent'}`, async () => {
        const { context, page, problems } = await t.openPage(shared.browser());
        try {
          await page.emulate(c.device);
          await page.goto(t.pageAddress(shared.site().url, c.bare ? { drive: 'bare' } : {}));
          await page.waitForFunction((w) => document.getElementById('screen').width === w, {}, c.bare ? 640 : 320);
          await t.sleep(300);
          const g = await geometry(page);
          assert.equal(assertWholeFactor(g, c.name), c.factor);
          if (c.mostOfHeight) assert.ok(g.canvas.height / g.viewport[1] > 0.75, `${g.canvas.height} of ${g.viewport[1]} CSS pixels high`);
          assert.equal(g.touch !== null, c.touch);
          if (g.touch) {
            for (const b of g.touch) {
              assert.ok(!overlap(b, g.canvas), `${b.label} lies over the picture`);
              assert.ok(b.width >= 48 && b.height >= 48, `${b.label} is ${b.width}x${b.height}`);
            }
            const fire = g.touch.find((b) => b.label === 'fire or space'), eject = g.touch.find((b) => b.label === 'eject');
            assert.ok(gap(fire, eject) >= 48, `eject is ${gap(fire, eject)} px from fire`);
            assert.equal(g.touch.some((b) => ['faster', 'slower', 'the keys chart'].includes(b.label)), false,
                         '"+", "-" and "k" are behind the menu');
          }
          assert.deepEqual(problems, []);
        } finally {
          await context.close();
        }
      });
    }

    const even = [
      { name: 'Pixel 5 landscape', device: KnownDevices['Pixel 5 landscape'] },
      { name: 'a desktop at 125%', device: desktop(1024, 640, 1.25) },
    ];
    for (const e of even) test(`${e.name}: the picture is sharp and even, every game column the same width on the screen`, async () => {
      const { context, page } = await t.openPage(shared.browser());
      try {
        await page.emulate(e.device);
        await page.goto(shared.site().url);
        await t.waitForPicture(page, shared.title());
        await t.sleep(300);
        const g = await geometry(page);
        const factor = assertWholeFactor(g, e.name);
        const shot = await page.screenshot({ encoding: 'base64', captureBeyondViewport: false });
        // Each device column of the picture shows the game column it lies in,
        // on the middle device row of each game row.
        await t.addPngDecoder(page);
        const wrong = await page.evaluate(async (data, g, factor) => {
          const image = await window.testPngPixels(data);
          const shown = image.data;
          const screen = document.getElementById('screen');
          const game = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
          const left = Math.round(g.canvas.x * g.ratio), top = Math.round(g.canvas.y * g.ratio);
          const rowHeight = g.canvas.height * g.ratio / screen.height;
          let wrong = 0;
          for (let row = 0; row < screen.height; ++row) {
            const y = top + Math.floor((row + 0.5) * rowHeight);
            for (let x = 0; x < screen.width * factor; ++x) {
              const at = (y * image.width + left + x) * 4, want = (row * screen.width + Math.floor(x / factor)) * 4;
              if (Math.abs(shown[at] - game[want]) + Math.abs(shown[at + 1] - game[want + 1]) + Math.abs(shown[at + 2] - game[want + 2]) > 6) ++wrong;
            }
          }
          return wrong;
        }, shot, g, factor);
        assert.equal(wrong, 0, `${wrong} device pixels show another game pixel`);
      } finally {
        await context.close();
      }
    });

    test('turning the phone works the size out again', async () => {
      const { context, page } = await t.openPage(shared.browser());
      try {
        await page.emulate(KnownDevices['Pixel 5']);
        await page.goto(shared.site().url);
        await t.waitForPicture(page, shared.title());
        assert.equal(assertWholeFactor(await geometry(page), 'portrait'), 3);
        await page.emulate(KnownDevices['Pixel 5 landscape']);
        await t.sleep(300);
        assert.equal(assertWholeFactor(await geometry(page), 'landscape'), 4);
      } finally {
        await context.close();
      }
    });

    test('touch controls go at a physical key and come back by the control', async () => {
      const { context, page, problems } = await t.openPage(shared.browser(), { touch: true });
      try {
        await page.goto(shared.site().url);
        await t.waitForPicture(page, shared.title());
        assert.notEqual((await geometry(page)).touch, null);
        await page.focus('canvas');
        await page.keyboard.press('ArrowLeft');
        await t.sleep(200);
        assert.equal((await geometry(page)).touch, null, 'a physical key hides them');
        await page.tap('#touch-show');
        await t.sleep(200);
        const g = await geometry(page);
        assert.notEqual(g.touch, null, 'the control brings them back');
        for (const b of g.touch) assert.ok(!overlap(b, g.canvas), `${b.label} lies over the picture`);
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  });

  describe('typing a name with a phone\'s keyboard', () => {
    test('a predictive keyboard\'s composition gives the name as typed, Backspace works, Enter closes the keyboard', async () => {
      const { context, page, problems } = await t.openPage(shared.browser(), { touch: true });
      try {
        await page.goto(shared.site().url);
        await t.waitForPicture(page, shared.title());
        for (const selector of ['[data-code=ArrowLeft]', '[data-code=ArrowLeft]', '[data-code=ArrowLeft]', '.keys [data-code=Enter]', '.fire']) {
          await page.tap(`#touch ${selector}`);
          await t.sleep(120);
        }
        await page.tap('#type');
        const cdp = await page.createCDPSession();
        // Composing "A", "Ac", "Acx", committing it, a Backspace, then "e" composed and committed.
        for (const text of ['A', 'Ac', 'Acx']) {
          await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
          await t.sleep(60);
        }
        await cdp.send('Input.insertText', { text: 'Acx' });
        await t.sleep(60);
        await page.keyboard.press('Backspace');
        await t.sleep(60);
        await cdp.send('Input.imeSetComposition', { text: 'e', selectionStart: 1, selectionEnd: 1 });
        await cdp.send('Input.insertText', { text: 'e' });
        await t.sleep(60);
        await page.keyboard.press('Enter');
        await t.sleep(300);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the device keyboard is closed');
        await t.press(page, ['Space']);
        await t.sleep(800);
        await t.press(page, ['Escape']);
        await t.waitForPicture(page, shared.title());
        await t.press(page, toQuit);
        const result = await t.resultOf(page, 30000);
        assert.equal(result.state.state.pilots[0].name, 'Ace');
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  });

  describe('no black page', () => {
    const refusals = [
      { params: { seed: 'abc' }, names: 'seed' },
      { params: { drive: 'garbage' }, names: 'drive=garbage' },
      { params: { fast: '-1', script: 'idle' }, names: 'fast=-1' },
      { params: { sound: '2' }, names: 'sound=2' },
      { params: { script: '"unclosed', fast: '1' }, names: 'script' },
    ];
    for (const r of refusals) {
      test(`${new URLSearchParams(r.params)}: the parameter named, with a link to a normal game`, async () => {
        const { context, page } = await t.openPage(shared.browser());
        try {
          await page.goto(t.pageAddress(shared.site().url, r.params));
          assert.equal((await t.resultOf(page)).status, 2);
          const panel = await panelOf(page);
          assert.ok(panel.text.includes(r.names), `"${panel.text}" names ${r.names}`);
          assert.deepEqual(panel.actions, [{ label: 'Play a normal game', href: '/' }]);
        } finally {
          await context.close();
        }
      });
    }

    test('"Quit !" shows that the game has ended, with "Play again"', async () => {
      const { context, page, problems } = await t.openPage(shared.browser());
      try {
        await page.goto(shared.site().url);
        await t.waitForPicture(page, shared.title());
        await page.focus('canvas');
        await t.press(page, toQuit);
        assert.equal((await t.resultOf(page, 30000)).status, 0);
        const panel = await panelOf(page);
        assert.match(panel.title, /ended/);
        assert.deepEqual(panel.actions, [{ label: 'Play again', href: '/' }]);
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });

    test('a damaged saved file: the install dialog, a note naming the file and reset, and the fatal end\'s message with "Play again"', async () => {
      const { context, page } = await t.openPage(shared.browser());
      try {
        await page.goto(t.pageAddress(shared.site().url, { fast: '1', drive: 'saved', script: 'idle' }));
        await t.resultOf(page);
        await page.evaluate(() => {
          FS.writeFile('/saved/korvalix/KORVALIX/scores.1', 'junk');
          KorvalixPage.saveDrive();
        });
        await t.sleep(500);
        // The high scores read the damaged table: the recovery is the dialog;
        // Enter takes the folder again and the second reading ends the run.
        const toScores = 'left*8 down*4 space idle*20';
        await page.goto(t.pageAddress(shared.site().url, { drive: 'saved', script: `${toScores} enter idle*20 ${toScores}` }));
        await page.waitForFunction(() => document.getElementById('screen').width === 640, { timeout: 30000 });
        const saying = await page.$eval('#notes', (n) => n.textContent);
        assert.match(saying, /SCORES\.1/);
        assert.match(saying, /reset/);
        const result = await t.resultOf(page, 60000);
        assert.equal(result.status, 1);
        const panel = await panelOf(page);
        assert.match(panel.text, /Input past end of file|Bad file|Overflow|not found/);
        assert.match(panel.text, /SCORES\.1/);
        assert.deepEqual(panel.actions.map((a) => a.label), ['Play again', 'reset']);
      } finally {
        await context.close();
      }
    });

    test('fast=1 without a script is a live game at the live pace, with a note', async () => {
      const { context, page, problems } = await t.openPage(shared.browser());
      const notes = [];
      page.on('console', (message) => notes.push(message.text()));
      try {
        await page.goto(t.pageAddress(shared.site().url, { fast: '1' }));
        await t.waitForPicture(page, shared.title());
        await page.focus('canvas');
        await t.press(page, toTheName);
        await page.keyboard.type('Ace', { delay: 50 });
        await t.press(page, ['Enter', 'Space']);
        await t.sleep(4000);  // at the headless pace the game would long be over
        assert.equal(await page.evaluate('window.korvalixResult'), undefined);
        assert.ok(notes.some((n) => n.includes('fast=1')), 'the console says why');
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  });

  describe('replays kept in the page', () => {
    test('a replay from a file never goes into the address; at its end "watch again" and "play"; a reload plays live', async () => {
      const text = `${t.script('crash_ending.txt')}\n# ${'x'.repeat(20000)}\n`;  // a long one, as a whole game's is
      const native = t.nativeRun({ script: text });
      const { context, page, problems } = await t.openPage(shared.browser());
      const requested = [];
      page.on('request', (request) => requested.push(request.url()));
      try {
        await page.goto(t.pageAddress(shared.site().url, { fast: '1' }));
        const file = path.join(native.drive, '..', 'replay.txt');
        fs.writeFileSync(file, text);
        const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open')]);
        await Promise.all([page.waitForNavigation(), chooser.accept([file])]);
        const result = await t.resultOf(page);
        assert.deepEqual(result.state, native.state);
        assert.ok(requested.every((url) => url.length < 2000), 'no address carries the replay');
        assert.ok(!page.url().includes('script'));
        const panel = await panelOf(page);
        assert.deepEqual(panel.actions.map((a) => a.label), ['watch again', 'play']);
        await Promise.all([page.waitForNavigation(), page.click('#panel-actions button')]);
        assert.deepEqual((await t.resultOf(page)).state, native.state, 'watched again');
        await page.reload();
        await t.waitForPicture(page, shared.title());
        await t.sleep(1000);
        assert.equal(await page.evaluate('window.korvalixResult'), undefined, 'a reload plays a live game');
        assert.deepEqual(problems, []);
      } finally {
        native.cleanUp();
        await context.close();
      }
    });
  });

  describe('one drive, many tabs', () => {
    const scores = '/saved/korvalix/KORVALIX/scores.1';

    test('a second tab waits and takes over; the first stops and its keys save nothing; the score stays', async () => {
      const native = t.nativeRun({ script: t.script('crash_ending.txt') });
      const context = await shared.browser().createBrowserContext();
      try {
        const first = await context.newPage();
        await first.setViewport({ width: 1024, height: 800 });
        await first.goto(shared.site().url);
        await t.waitForPicture(first, shared.title());
        // The second tab reaches a high score on the same drive.
        const second = await context.newPage();
        await second.goto(t.pageAddress(shared.site().url, { fast: '1', drive: 'saved', script: t.script('crash_ending.txt') }));
        await waitForPanel(second);
        assert.match((await panelOf(second)).title, /another tab/);
        await second.click('#panel-actions button');
        await t.resultOf(second);
        await t.sleep(500);
        await first.bringToFront();
        await first.waitForFunction(() => document.getElementById('panel-title').textContent.includes('another tab'));
        // The first tab's "+" and Esc reach nothing.
        await first.focus('canvas');
        await t.press(first, ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'Enter', 'Space', 'Enter', 'Space', '+', 'Escape']);
        await t.sleep(500);
        await second.close();
        await first.close();
        const fresh = await context.newPage();
        await fresh.goto(t.pageAddress(shared.site().url, { fast: '1', drive: 'saved', script: 'idle' }));
        await t.resultOf(fresh);
        const kept = Buffer.from(await fresh.evaluate((p) => Array.from(FS.readFile(p)), scores));
        assert.deepEqual(kept, fs.readFileSync(path.join(native.drive, 'KORVALIX', 'scores.1')));
      } finally {
        native.cleanUp();
        await context.close();
      }
    });

    test('a file another tab rewrote is never replaced by this tab\'s older copy', async () => {
      const { context, page } = await t.openPage(shared.browser());
      try {
        await page.goto(t.pageAddress(shared.site().url, { fast: '1', drive: 'saved', script: 'idle' }));
        await t.resultOf(page);
        await t.sleep(300);
        const outcome = await page.evaluate(async (p) => {
          // Another writer stores a newer scores.1 behind this tab's back...
          const db = await new Promise((resolve) => { const r = indexedDB.open('/saved'); r.onsuccess = () => resolve(r.result); });
          const newer = { timestamp: new Date(Date.now() + 1000), mode: 33206, contents: new TextEncoder().encode('newer') };
          await new Promise((resolve) => { const tx = db.transaction(['FILE_DATA'], 'readwrite'); tx.objectStore('FILE_DATA').put(newer, p); tx.oncomplete = resolve; });
          // ...and this tab rewrites its own older copy, as the game does.
          FS.writeFile(`${p}.tmp`, 'older');
          FS.rename(`${p}.tmp`, p);
          await new Promise((resolve) => setTimeout(resolve, 500));
          const stored = await new Promise((resolve) => { const r = db.transaction(['FILE_DATA']).objectStore('FILE_DATA').get(p); r.onsuccess = () => resolve(r.result); });
          return { stored: new TextDecoder().decode(stored.contents), note: document.getElementById('notes').textContent };
        }, scores);
        assert.equal(outcome.stored, 'newer');
        assert.match(outcome.note, /scores\.1/);
      } finally {
        await context.close();
      }
    });
  });

  describe('the page by keyboard and screen reader', () => {
    test('F2 reaches the page\'s controls, Tab walks them, Esc goes back; Tab in the game stays in the game', async () => {
      const { context, page, problems } = await t.openPage(shared.browser());
      try {
        await page.goto(shared.site().url);
        await t.waitForPicture(page, shared.title());
        await page.focus('canvas');
        const focused = () => page.evaluate(() => [document.activeElement.tagName, document.activeElement.id || document.activeElement.textContent]);
        await page.keyboard.press('Tab');
        assert.deepEqual(await focused(), ['CANVAS', 'screen'], 'Tab is pilot 2\'s fire');
        assert.match(await page.$eval('#hint', (h) => h.textContent), /F2/);
        await page.keyboard.press('F2');
        const walked = [await focused()];
        for (let i = 0; i < 4; ++i) { await page.keyboard.press('Tab'); walked.push(await focused()); }
        assert.deepEqual(walked.map((f) => f[1]), ['fullscreen', 'sound', 'open', 'reset', 'licences']);
        assert.ok(walked.every(([tag]) => tag === 'BUTTON' || tag === 'A'), '"script…" is a real button');
        await page.keyboard.press('Escape');
        assert.deepEqual(await focused(), ['CANVAS', 'screen']);
        const described = await page.$eval('canvas', (c) => [c.getAttribute('aria-label'), document.getElementById(c.getAttribute('aria-describedby')).textContent]);
        assert.match(described[0], /Korvalix/);
        assert.match(described[1], /arrow keys/);
        assert.equal(await page.evaluate('window.korvalixResult'), undefined);
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  });

  describe('the bundled server', () => {
    const get = (url, headers = {}) => new Promise((resolve, reject) => {
      http.get(url, { headers }, (response) => {
        response.resume();
        response.on('end', () => resolve(response));
      }).on('error', reject);
    });

    test('a malformed request gets 400 and the server goes on; nothing outside the site; validators answer 304', async () => {
      const url = shared.site().url;
      assert.equal((await get(`${url}%zz`)).statusCode, 400);
      assert.equal((await get(`${url}..%2fsite-test/index.html`)).statusCode, 404);
      assert.equal((await get(`${url}..%2f..%2fCMakeLists.txt`)).statusCode, 404);
      const page = await get(`${url}page.js`);
      assert.equal(page.statusCode, 200);
      assert.ok(page.headers.etag && page.headers['last-modified']);
      assert.equal((await get(`${url}page.js`, { 'If-None-Match': page.headers.etag })).statusCode, 304);
      assert.equal((await get(`${url}page.js`, { 'If-Modified-Since': page.headers['last-modified'] })).statusCode, 304);
    });

    test('the offline copy fills itself without downloading the site again', async () => {
      const { server, url } = await t.startSite();
      const bodies = new Map();
      server.on('request', (request, response) => response.on('finish', () => {
        if (response.statusCode === 200) bodies.set(request.url, (bodies.get(request.url) || 0) + 1);
      }));
      const { context, page } = await t.openPage(shared.browser());
      try {
        await page.goto(url);
        await t.waitForPicture(page, shared.title());
        await page.evaluate(async () => {
          await navigator.serviceWorker.ready;
          for (;;) {
            if ((await (await caches.open('korvalix')).keys()).length >= 18) return;
            await new Promise((resolve) => setTimeout(resolve, 100));
          }
        });
        // The hall of fame asks for the manifest uncached to see who served the page.
        const twice = [...bodies].filter(([u, n]) => n > (u === '/manifest.webmanifest' ? 2 : 1)).map(([u]) => u);
        assert.deepEqual(twice, []);
      } finally {
        await context.close();
        server.close();
      }
    });
  });
};
