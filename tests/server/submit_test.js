'use strict';
// korvalix --submit: the run the window kept (last-run.json in the player's
// folder) goes to the server it was played for, and its verdict is told.
const test = require('node:test');
const assert = require('node:assert');
const { execFile } = require('child_process');
const fs = require('fs');
const path = require('path');
const { startServer, gameProgram, ticket, ageTicket, getJson, gameBuild, scratchFolder } = require('./support.js');
const { sqliteStore } = require('./stores.js');
const { onePilotCrash } = require('./scripts.js');

function submit(dataHome) {
  return new Promise((resolve) => {
    execFile(gameProgram, ['--submit'], { env: { ...process.env, XDG_DATA_HOME: dataHome }, timeout: 90000 },
      (error, stdout, stderr) => resolve({ status: error ? error.code : 0, stdout, stderr }));
  });
}

function keep(dataHome, run) {
  fs.mkdirSync(path.join(dataHome, 'korvalix'), { recursive: true });
  fs.writeFileSync(path.join(dataHome, 'korvalix', 'last-run.json'), `${JSON.stringify(run, null, 2)}\n`);
}

test('korvalix --submit sends the kept run and says what became of it', async (t) => {
  const data = scratchFolder();
  const store = sqliteStore(data);
  const server = await startServer(['--workers', '1'], { data });
  t.after(() => server.stop());
  const home = scratchFolder('korvalix-home-');
  const base = server.url.replace(/\/$/, '');

  const none = await submit(home);
  assert.strictEqual(none.status, 1);
  assert.match(none.stderr, /no run is kept/);

  const dealt = await ticket(server);
  ageTicket(store, dealt.ticket, 3600);
  keep(home, { server: base, ticket: dealt.ticket, speed: 2000, sound: false, build: gameBuild(), bestScore: 1,
               script: `seed=${dealt.seed}\n${onePilotCrash('Window')}` });
  const sent = await submit(home);
  assert.strictEqual(sent.status, 0, sent.stderr);
  assert.match(sent.stdout, /verified; see .*\/hall-of-fame/);
  assert.ok(!fs.existsSync(path.join(home, 'korvalix', 'last-run.json')), 'a verified run is no longer kept');
  await new Promise((resolve) => setTimeout(resolve, 1100));
  const table = await getJson(new URL('api/scores?players=1&period=all', server.url));
  assert.ok(table.body.scores.some((row) => row.names[0] === 'Window'));

  // The same ticket again: refused by the server, and the run stays kept.
  keep(home, { server: base, ticket: dealt.ticket, speed: 2000, sound: false, build: gameBuild(), bestScore: 1,
               script: onePilotCrash('Again') });
  const again = await submit(home);
  assert.strictEqual(again.status, 1);
  assert.match(again.stderr, /already been used/);
  assert.ok(fs.existsSync(path.join(home, 'korvalix', 'last-run.json')));
});
