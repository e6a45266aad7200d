'use strict';
// The hall of fame on both stores, through its requests: a run's score is
// the one its replay reaches, and every bad run is refused with a reason,
// leaving nothing in the tables.
const test = require('node:test');
const assert = require('node:assert');
const { startServer, getJson, postJson, rawRequest, submitRun, waitForRun, ticket, ageTicket,
        nativeGameEnds, gameBuild, scratchFolder } = require('./support.js');
const { startPostgres, sqliteStore } = require('./stores.js');
const { onePilotCrash, twoPilotCrash } = require('./scripts.js');

const storeKinds = [
  { name: 'sqlite', make: (data) => sqliteStore(data) },
  { name: 'postgresql', make: () => startPostgres() },
];

for (const kind of storeKinds) {
  test(`the hall of fame on ${kind.name}`, async (t) => {
    const data = scratchFolder();
    const store = kind.make(data);
    t.after(() => store.remove());
    const database = store.database ? ['--database', store.database] : [];
    const server = await startServer([...database, '--workers', '2', '--rate-limit', '0'], { data });
    t.after(() => server.stop());
    const scores = async (players, period) =>
      (await getJson(new URL(`api/scores?players=${players}&period=${period}`, server.url))).body.scores;
    // The tables are answered from a copy up to a second old.
    const settled = () => new Promise((resolve) => setTimeout(resolve, 1100));

    await t.test('a ticket deals a seed and expires', async () => {
      const answer = await postJson(new URL('api/tickets', server.url), {});
      assert.strictEqual(answer.status, 201);
      assert.match(answer.body.ticket, /^[0-9a-f]{32}$/);
      assert.ok(Number.isInteger(answer.body.seed) && answer.body.seed > 0);
      const expires = Date.parse(answer.body.expires);
      assert.ok(expires > Date.now() + 3600e3, answer.body.expires);
    });

    await t.test('a run scores what its replay reaches, whatever score it claims', async () => {
      const script = onePilotCrash('Gunner');
      const { ticket: dealt, answer } = await submitRun(server, store, script,
        { extra: { score: 31999, speed: 2000, sound: false, build: gameBuild() } });
      assert.strictEqual(answer.status, 202, JSON.stringify(answer.body));
      const run = await waitForRun(server, answer.body.run);
      const native = nativeGameEnds(script, dealt.seed);
      assert.strictEqual(run.status, 'verified', run.reason);
      assert.deepStrictEqual(run.results, native.gameEnds.map(({ score, players, names }) => ({ score, players, names })));
      assert.ok(run.results[0].score > 0 && run.results[0].score !== 31999);
      await settled();
      const table = await scores(1, 'all');
      const row = table.find((r) => r.run === answer.body.run);
      assert.deepStrictEqual([row.score, row.names], [run.results[0].score, ['Gunner']]);
      assert.ok((await scores(1, 'week')).some((r) => r.run === answer.body.run));
      const download = await fetch(new URL(`api/runs/${answer.body.run}/script`, server.url));
      assert.strictEqual(await download.text(), script);
      assert.match(download.headers.get('content-disposition'), /attachment/);
      assert.strictEqual(store.sql(`SELECT verifications FROM runs WHERE id = '${answer.body.run}'`), '1');
    });

    await t.test('two pilots go to the two-pilot table with both names; a slower start replays slower', async () => {
      const script = twoPilotCrash('Ann', 'Bob');
      const { ticket: dealt, answer } = await submitRun(server, store, script, { extra: { speed: 3000 } });
      const run = await waitForRun(server, answer.body.run);
      assert.strictEqual(run.status, 'verified', run.reason);
      const native = nativeGameEnds(script, dealt.seed, { speed: 3000 });
      assert.deepStrictEqual(run.results, native.gameEnds.map(({ score, players, names }) => ({ score, players, names })));
      assert.deepStrictEqual(run.results[0].names, ['Ann', 'Bob']);
      await settled();
      assert.ok((await scores(2, 'all')).some((r) => r.run === answer.body.run));
      assert.ok(!(await scores(1, 'all')).some((r) => r.run === answer.body.run));
    });

    await t.test('names are escaped on the page, which needs no script', async () => {
      const { answer } = await submitRun(server, store, onePilotCrash("<i>&'x"));
      const run = await waitForRun(server, answer.body.run);
      assert.strictEqual(run.status, 'verified', run.reason);
      await settled();
      const page = await fetch(new URL('hall-of-fame', server.url));
      assert.match(page.headers.get('content-type'), /text\/html/);
      assert.match(page.headers.get('content-security-policy'), /default-src 'none'/);
      const html = await page.text();
      assert.ok(html.includes('&lt;i&gt;&amp;&#39;x'));
      assert.ok(!html.includes("<i>&'x"));
      assert.doesNotMatch(html, /<script/i);
      assert.ok(html.includes(`href="/?replay=${answer.body.run}"`));
      assert.ok(html.includes(`href="/api/runs/${answer.body.run}/script"`));
    });

    await t.test('bad runs are refused with a reason and leave nothing behind', async () => {
      const runsBefore = store.sql('SELECT COUNT(*) FROM runs');
      const post = (body) => postJson(new URL('api/runs', server.url), body);
      const fresh = async () => (await ticket(server)).ticket;
      const used = await submitRun(server, store, onePilotCrash());
      await waitForRun(server, used.answer.body.run);
      const usedCount = store.sql('SELECT COUNT(*) FROM runs');
      const expired = await fresh();
      store.sql(`UPDATE tickets SET expires = 1 WHERE id = '${expired}'`);
      const cases = [
        ['not JSON', 'ticket=1', 400],
        ['no ticket', { script: 'esc' }, 400],
        ['no script', { ticket: await fresh() }, 400],
        ['an unknown ticket', { ticket: 'ab'.repeat(16), script: 'esc' }, 404],
        ['a ticket that is no id', { ticket: "x' OR '1'='1", script: 'esc' }, 404],
        ['a reused ticket', { ticket: used.ticket.ticket, script: onePilotCrash() }, 409],
        ['an expired ticket', { ticket: expired, script: onePilotCrash() }, 410],
        ['a script that does not parse', { ticket: await fresh(), script: 'left*3 fly "unclosed' }, 400],
        ['an unknown key', { ticket: await fresh(), script: 'enter jump' }, 400],
        ['a control character in a name', { ticket: await fresh(), script: 'left*3 enter space "Gun\u0007" enter' }, 400],
        ['a byte outside ASCII', { ticket: await fresh(), script: 'enter "Güner" enter' }, 400],
        ['more keys than a ticket allows', { ticket: await fresh(), script: 'idle*100000000 idle*100000000' }, 400],
        ['a speed out of range', { ticket: await fresh(), script: 'esc', speed: 99999 }, 400],
        ['a sound switch that is no boolean', { ticket: await fresh(), script: 'esc', sound: 'yes' }, 400],
      ];
      for (const [what, body, status] of cases) {
        const answer = await post(body);
        assert.strictEqual(answer.status, status, `${what}: ${JSON.stringify(answer.body)}`);
        assert.strictEqual(typeof answer.body.error, 'string', what);
      }
      assert.strictEqual(store.sql('SELECT COUNT(*) FROM runs'), usedCount);
      assert.strictEqual(Number(usedCount), Number(runsBefore) + 1);
      // Over the cap: refused on its length, before it is read.
      const huge = await rawRequest(server.url,
        `POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: ${8 << 20}\r\n\r\n{`);
      assert.match(huge, /^HTTP\/1\.1 413 /);
      assert.strictEqual(store.sql('SELECT COUNT(*) FROM runs'), usedCount);
    });

    await t.test('a run faster than the game it holds is refused, and so is another build', async () => {
      const tooFast = await submitRun(server, store, onePilotCrash('Speedy'), { ageSeconds: 0 });
      assert.strictEqual(tooFast.answer.status, 202);
      const refused = await waitForRun(server, tooFast.answer.body.run);
      assert.strictEqual(refused.status, 'refused');
      assert.match(refused.reason, /too fast/);
      assert.deepStrictEqual(refused.results, []);
      const otherBuild = await submitRun(server, store, onePilotCrash('Other'), { extra: { build: 'korvalix 0.9' } });
      const other = await waitForRun(server, otherBuild.answer.body.run);
      assert.strictEqual(other.status, 'refused');
      assert.match(other.reason, /korvalix 0\.9/);
      await settled();
      const names = (await scores(1, 'all')).flatMap((r) => r.names);
      assert.ok(!names.includes('Speedy') && !names.includes('Other'));
    });

    await t.test('the tables take only their own parameters', async () => {
      for (const query of ['players=3&period=all', 'players=1&period=year', 'players=1%27--&period=all', 'period=all']) {
        const answer = await getJson(new URL(`api/scores?${query}`, server.url));
        assert.strictEqual(answer.status, 400, query);
        assert.strictEqual(typeof answer.body.error, 'string');
      }
      assert.strictEqual((await getJson(new URL('api/runs/nothing', server.url))).status, 404);
      assert.strictEqual((await getJson(new URL('api/runs/abcdef/script', server.url))).status, 404);
    });

    await t.test('only the page\'s own origin may call from a browser', async () => {
      const own = server.url.replace(/\/$/, '');
      const mine = await postJson(new URL('api/tickets', server.url), {}, { Origin: own });
      assert.strictEqual(mine.status, 201);
      assert.strictEqual(mine.headers.get('access-control-allow-origin'), own);
      const theirs = await postJson(new URL('api/tickets', server.url), {}, { Origin: 'http://evil.example' });
      assert.strictEqual(theirs.status, 403);
      assert.strictEqual(theirs.headers.get('access-control-allow-origin'), null);
      const preflight = await fetch(new URL('api/runs', server.url),
        { method: 'OPTIONS', headers: { Origin: 'http://evil.example', 'Access-Control-Request-Method': 'POST' } });
      assert.strictEqual(preflight.status, 403);
    });

    await t.test('the schema is versioned and kept across restarts', async () => {
      assert.strictEqual(store.sql('SELECT MAX(version) FROM schema_migrations'), '3');
      await settled();
      const before = await scores(1, 'all');
      await server.stop();
      const again = await startServer([...database, '--workers', '0'], { data });
      t.after(() => again.stop());
      const after = (await getJson(new URL('api/scores?players=1&period=all', again.url))).body.scores;
      assert.deepStrictEqual(after, before);
      assert.strictEqual(store.sql('SELECT COUNT(*) FROM schema_migrations'), '3');
    });
  });
}

test('a flood from one address is slowed down', async (t) => {
  const server = await startServer(['--rate-limit', '2', '--workers', '0']);
  t.after(() => server.stop());
  const answers = await Promise.all(Array.from({ length: 30 }, () => postJson(new URL('api/tickets', server.url), {})));
  const statuses = answers.map((a) => a.status);
  assert.ok(statuses.includes(201));
  assert.ok(statuses.includes(429), statuses.join(' '));
  assert.ok(answers.filter((a) => a.status === 429).every((a) => typeof a.body.error === 'string'));
  const tables = await getJson(new URL('api/scores?players=1&period=all', server.url));
  assert.strictEqual(tables.status, 200, 'reading the tables is not limited');
});
