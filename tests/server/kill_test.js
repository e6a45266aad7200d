'use strict';
// Faults of a hall of fame spread over processes: workers and API instances
// killed with SIGKILL in the middle of their work, and the database away for
// ten seconds. Every accepted run ends verified exactly once, and nothing is
// ever half written.
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const { startServer, startWorkers, getJson, postJson, submitRun, waitForRun, scratchFolder } = require('./support.js');
const { startPostgres, sqliteStore } = require('./stores.js');
const { onePilotCrash, twoPilotCrash } = require('./scripts.js');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function killHard(program) {
  return new Promise((resolve) => {
    if (program.child.exitCode !== null || program.child.signalCode !== null) return resolve();
    program.child.once('exit', resolve);
    program.child.kill('SIGKILL');
  });
}

// The replay a worker process is running now: its child's --seed, or null.
function replayOf(pid) {
  let children = '';
  try { children = execFileSync('pgrep', ['-P', String(pid)]).toString(); } catch { return null; }
  for (const child of children.split('\n').filter(Boolean)) {
    try {
      const args = fs.readFileSync(`/proc/${child}/cmdline`, 'utf8').split('\0');
      const seed = args.indexOf('--seed');
      if (args.includes('--headless') && seed >= 0) return args[seed + 1];
    } catch { /* it just ended */ }
  }
  return null;
}

// The seed of the replay the worker runs, once it runs one; null when the
// queue has run dry first (the other worker may have taken the rest).
async function waitForReplay(program, queueEmpty, seconds = 30) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const seed = replayOf(program.child.pid);
    if (seed) return seed;
    if (queueEmpty()) return null;
    await sleep(1);
  }
  throw new Error('the worker took no job');
}

function scriptFor(i) {
  return i % 3 === 2 ? twoPilotCrash(`A${i}`, `B${i}`) : onePilotCrash(`Pilot${i}`, 300 + 37 * i);
}

test('two API instances and two worker processes on one PostgreSQL verify every run once under kill -9', async (t) => {
  const pg = startPostgres();
  t.after(() => pg.remove());
  const args = ['--database', pg.database, '--workers', '0', '--rate-limit', '0'];
  const apis = [await startServer(args), await startServer(args)];
  t.after(() => Promise.all(apis.map((api) => api.stop())));
  const count = 200;
  const tickets = await Promise.all(Array.from({ length: count },
    (_, i) => postJson(new URL('api/tickets', apis[i % 2].url), {})));
  pg.sql('UPDATE tickets SET issued = issued - 3600000');
  const answers = await Promise.all(tickets.map((ticket, i) =>
    postJson(new URL('api/runs', apis[(i + 1) % 2].url), { ticket: ticket.body.ticket, script: scriptFor(i) })));
  const runs = answers.map((answer) => {
    assert.strictEqual(answer.status, 202, JSON.stringify(answer.body));
    return answer.body.run;
  });
  // The queue is full before the workers start, so that each kill finds work.
  const workers = [await startWorkers(pg.database), await startWorkers(pg.database)];
  t.after(() => Promise.all(workers.map((worker) => worker.stop())));
  // Each worker in turn is killed while its replay runs, and another takes its place.
  const interrupted = [];
  for (let round = 0; round < 4; ++round) {
    const which = round % 2;
    const seed = await waitForReplay(workers[which],
      () => pg.sql("SELECT COUNT(*) FROM runs WHERE status = 'queued'") === '0');
    if (seed === null) break;
    await killHard(workers[which]);
    t.diagnostic(`killed a worker replaying the run of seed ${seed}`);
    interrupted.push(pg.sql(`SELECT r.id FROM runs r JOIN tickets t ON t.id = r.ticket WHERE t.seed = ${Number(seed)}`));
    workers[which] = await startWorkers(pg.database);
  }
  assert.ok(interrupted.length > 0, 'no worker was killed in the middle of a replay');
  const ended = await Promise.all(runs.map((run) => waitForRun(apis[1], run)));
  for (const run of ended) assert.strictEqual(run.status, 'verified', `${run.run}: ${run.reason}`);
  for (const run of interrupted) assert.ok(runs.includes(run));
  t.diagnostic(`runs whose worker was killed: ${interrupted.join(' ')}`);
  assert.strictEqual(pg.sql('SELECT COUNT(*) FROM runs WHERE verifications <> 1'), '0');
  assert.strictEqual(pg.sql('SELECT COUNT(*) FROM runs'), String(runs.length));
  assert.strictEqual(pg.sql('SELECT COUNT(DISTINCT run) FROM results'), String(runs.length));
  // Both instances answer the same tables: they keep nothing of their own.
  const tables = await Promise.all(apis.map((api) => getJson(new URL('api/scores?players=1&period=all', api.url))));
  assert.deepStrictEqual(tables[0].body, tables[1].body);
});

for (const kind of ['sqlite', 'postgresql']) {
  test(`an API instance killed in the middle of requests leaves no half-written run (${kind})`, async (t) => {
    const data = scratchFolder();
    const store = kind === 'sqlite' ? sqliteStore(data) : startPostgres();
    t.after(() => store.remove());
    const database = store.database ? ['--database', store.database] : [];
    const args = [...database, '--workers', '1', '--rate-limit', '0'];
    let server = await startServer(args, { data });
    // Tickets first, aged; then a burst of runs, and the server killed while
    // they arrive.
    const tickets = [];
    for (let i = 0; i < 80; ++i) tickets.push((await postJson(new URL('api/tickets', server.url), {})).body.ticket);
    store.sql('UPDATE tickets SET issued = issued - 3600000');
    const url = server.url;
    const posts = tickets.map((ticket, i) => postJson(new URL('api/runs', url), { ticket, script: scriptFor(i) })
      .then((answer) => ({ ticket, answer }), () => ({ ticket, answer: null })));
    await sleep(15);
    await killHard(server);
    const outcomes = await Promise.all(posts);
    const accepted = outcomes.filter((o) => o.answer && o.answer.status === 202);
    t.diagnostic(`${accepted.length} of ${tickets.length} runs answered before the kill`);

    // Every run is whole and has used its ticket; every used ticket has its run.
    assert.strictEqual(store.sql('SELECT COUNT(*) FROM tickets WHERE used = 1'), store.sql('SELECT COUNT(*) FROM runs'));
    assert.strictEqual(store.sql("SELECT COUNT(*) FROM runs WHERE script = '' OR build = ''"), '0');
    server = await startServer(args, { data });
    t.after(() => server.stop());
    // Those it stored but never answered are verified too.
    const stored = store.sql('SELECT id FROM runs').split('\n').filter(Boolean);
    for (const { answer } of accepted) assert.ok(stored.includes(answer.body.run));
    for (const id of stored) {
      const run = await waitForRun(server, id);
      assert.strictEqual(run.status, 'verified', run.reason);
    }
    assert.strictEqual(store.sql('SELECT COUNT(*) FROM runs WHERE verifications <> 1'), '0');
    // A run the dead server never answered can be sent again only if it was never stored.
    for (const { ticket, answer } of outcomes.filter((o) => !o.answer || o.answer.status !== 202)) {
      const again = await postJson(new URL('api/runs', server.url), { ticket, script: onePilotCrash() });
      const stored = store.sql(`SELECT COUNT(*) FROM runs WHERE ticket = '${ticket}'`);
      assert.ok((again.status === 202 && stored === '1') || (again.status === 409 && stored === '1'),
        `${answer ? answer.status : 'no answer'} then ${again.status}`);
    }
  });
}

test('PostgreSQL away for ten seconds: 503 meanwhile, and the server recovers by itself', async (t) => {
  const pg = startPostgres();
  t.after(() => pg.remove());
  const server = await startServer(['--database', pg.database, '--workers', '1', '--rate-limit', '0']);
  t.after(() => server.stop());
  const before = await submitRun(server, pg, onePilotCrash('Before'));
  assert.strictEqual((await waitForRun(server, before.answer.body.run)).status, 'verified');

  pg.stop('fast');
  const stoppedAt = Date.now();
  const seen = new Set();
  while (Date.now() - stoppedAt < 10000) {
    for (const answer of [await getJson(new URL('api/scores?players=1&period=all', server.url)),
                          await postJson(new URL('api/tickets', server.url), {})]) {
      seen.add(answer.status);
      assert.strictEqual(answer.status, 503);
      assert.strictEqual(typeof answer.body.error, 'string');
    }
    await sleep(200);
  }
  assert.deepStrictEqual([...seen], [503]);
  pg.start();

  const until = Date.now() + 15000;
  let scores;
  while (Date.now() < until) {
    scores = await getJson(new URL('api/scores?players=1&period=all', server.url));
    if (scores.status === 200) break;
    await sleep(100);
  }
  assert.strictEqual(scores.status, 200);
  assert.ok(scores.body.scores.some((row) => row.run === before.answer.body.run));
  const after = await submitRun(server, pg, onePilotCrash('After'));
  assert.strictEqual(after.answer.status, 202);
  assert.strictEqual((await waitForRun(server, after.answer.body.run)).status, 'verified');
});
