'use strict';
// The page on korvalix-server, end to end: a game played with real key
// events gets a dealt seed, is submitted after its crash, verified by the
// server's replay, listed on /hall-of-fame, and "watch it" plays it again in
// the page to the same end as the native game.
//   node tests/web/hall_of_fame_test.js SERVER   (scripts/web test runs it)
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const t = require('./support');

const serverProgram = path.resolve(process.argv[2] || path.join(t.source, 'build', 'korvalix-server'));

function startServer() {
  return t.startKorvalixServer(serverProgram);
}

// The server replays with the native build; a page built from another
// checkout plays another build, whose runs it rightly refuses.
function pageIsThisBuild() {
  const version = require('child_process').execFileSync(t.binary, ['--version']).toString();
  const described = /\(git ([^)]+)\)/.exec(version);
  if (!described) return true;
  return fs.readFileSync(path.join(t.site, 'korvalix.wasm')).includes(Buffer.from(described[1]));
}

test('a game played in the page is submitted, verified, listed and watched to the same end', {
  skip: pageIsThisBuild() ? false : 'the page was built from another checkout than the game (scripts/web build)',
}, async (context) => {
  const server = await startServer();
  context.after(() => server.stop());
  const browser = await t.launchBrowser();
  context.after(() => browser.close());
  const { page, problems } = await t.openPage(browser);
  const said = [];
  page.on('console', (message) => said.push(`${message.type()}: ${message.text()}`));

  await page.goto(server.url);
  await page.waitForFunction('KorvalixOnline.status().state === "ready"', { timeout: 30000 });
  await page.focus('canvas');
  await t.sleep(1000);
  await t.press(page, ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'Enter']);
  await t.sleep(800);
  await t.press(page, ['Space']);
  await page.keyboard.type('Ace', { delay: 80 });
  await t.press(page, ['Enter']);
  await t.sleep(800);
  await t.press(page, ['Space']);
  // Fire for a while from where the helicopter starts, then wait to be shot down.
  for (let i = 0; i < 80; ++i) await t.press(page, ['Space'], 50);
  await page.waitForSelector('#submit-run:not([hidden])', { timeout: 120000 });
  assert.match(await page.$eval('#submit-run', (b) => b.textContent), /submit to the hall of fame \(\d+\)/);
  await page.click('#submit-run');
  await page.waitForFunction('["verified", "refused", "failed"].includes(KorvalixOnline.status().state)', { timeout: 60000 });
  const note = await page.$eval('#online-note', (n) => n.textContent);
  assert.equal(await page.evaluate('KorvalixOnline.status().state'), 'verified', note);
  const score = Number(/verified: (\d+) points/.exec(note)[1]);
  assert.ok(score > 0);

  await t.sleep(1100);  // the tables are answered from a copy up to a second old
  await page.goto(new URL('hall-of-fame', server.url).href);
  const row = await page.$$eval('tr', (rows) => rows.map((r) => r.textContent).find((text) => text.includes('Ace')));
  assert.ok(row && row.includes(String(score)), row);
  const watch = await page.$eval('a[href^="/?replay="]', (a) => a.getAttribute('href'));
  const runId = watch.split('=')[1];
  const facts = await (await fetch(new URL(`api/runs/${runId}`, server.url))).json();
  const script = await (await fetch(new URL(`api/runs/${runId}/script`, server.url))).text();

  await page.click('a[href^="/?replay="]');
  await page.waitForFunction('KorvalixOnline.status().watching', { timeout: 30000 });
  await page.click('#submit-run');  // fast-forward
  const result = await t.resultOf(page, 120000);
  assert.equal(result.status, 0, `the watched run ended with ${result.status}; the page said:\n${said.join('\n')}`);
  const native = t.nativeRun({ script, seed: facts.seed });
  try {
    await t.assertSameEnd(page, result, native);
    assert.equal(result.state.state.score, score);
    assert.equal(result.state.state.pilots[0].name, 'Ace');
  } finally {
    native.cleanUp();
  }
  assert.deepEqual(problems, []);
});
