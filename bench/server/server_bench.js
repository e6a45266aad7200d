'use strict';
// korvalix-server on loopback: tickets and runs accepted per second, table
// reads per second, the p99 latency of each, and verified games per
// core-second with 1, 2 and 4 workers; on SQLite and on a PostgreSQL cluster
// of its own.
//   node bench/server/server_bench.js SERVER GAME DRIVE [SECONDS] [sqlite,postgresql]
const http = require('http');
const fs = require('fs');
const { startServer, scratchFolder } = require('../../tests/server/support.js');
const { startPostgres, sqliteStore } = require('../../tests/server/stores.js');
const { onePilotCrash } = require('../../tests/server/scripts.js');

const seconds = Number(process.argv[5] || 5);
const agent = new http.Agent({ keepAlive: true, maxSockets: 64 });

function request(url, method, body) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const req = http.request(url, { method, agent, headers: body ? { 'Content-Type': 'application/json' } : {} }, (res) => {
      let text = '';
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, text, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  });
}

// `concurrency` clients, each sending the next request as soon as the last
// is answered, for `seconds` (or until `make` runs out).
async function load(concurrency, make, want) {
  const latencies = [];
  let refused = 0;
  const until = Date.now() + seconds * 1000;
  const started = Date.now();
  await Promise.all(Array.from({ length: concurrency }, async () => {
    while (Date.now() < until) {
      const next = make();
      if (!next) return;
      const answer = await request(...next);
      if (answer.status === want) latencies.push(answer.ms);
      else ++refused;
    }
  }));
  const elapsed = (Date.now() - started) / 1000;
  latencies.sort((a, b) => a - b);
  const p99 = latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * 0.99))];
  return { perSecond: latencies.length / elapsed, p99, refused };
}

// Requests at a fixed rate (as clients arrive, whatever the answers take):
// how many were answered as wanted and the p99 of their latency.
async function atRate(perSecond, make, want) {
  const latencies = [];
  let refused = 0;
  const total = perSecond * seconds;
  const started = Date.now();
  const pending = [];
  for (let i = 0; i < total; ++i) {
    const due = started + (i * 1000) / perSecond;
    const wait = due - Date.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    pending.push(request(...make()).then((answer) => {
      if (answer.status === want) latencies.push(answer.ms);
      else ++refused;
    }));
  }
  await Promise.all(pending);
  const elapsed = (Date.now() - started) / 1000;
  latencies.sort((a, b) => a - b);
  return { perSecond: latencies.length / elapsed, p99: latencies[Math.floor(latencies.length * 0.99)], refused };
}

function cpuSeconds(pid) {
  // utime, stime, and those of the waited-for children (the replays).
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticks = [11, 12, 13, 14].reduce((sum, i) => sum + Number(fields[i]), 0);
  return ticks / 100;
}

async function benchStore(kind) {
  const data = scratchFolder();
  const store = kind === 'sqlite' ? sqliteStore(data) : startPostgres();
  const database = store.database ? ['--database', store.database] : [];
  const line = (what, r) => console.log(`${kind.padEnd(10)} ${what.padEnd(22)} ${r.perSecond.toFixed(0).padStart(7)}/s   p99 ${r.p99.toFixed(2).padStart(7)} ms${r.refused ? `   (${r.refused} refused)` : ''}`);
  try {
    const api = await startServer([...database, '--workers', '0', '--rate-limit', '0'], { data });
    const base = api.url;
    line('tickets', await load(16, () => [`${base}api/tickets`, 'POST', '{}'], 201));

    // Runs: tickets dealt and aged beforehand, then as many runs as the server takes.
    const tickets = [];
    while (tickets.length < 6000) {
      const batch = await Promise.all(Array.from({ length: 100 }, () => request(`${base}api/tickets`, 'POST', '{}')));
      for (const answer of batch) tickets.push(JSON.parse(answer.text).ticket);
    }
    store.sql('UPDATE tickets SET issued = issued - 3600000');
    let next = 0;
    const scripts = Array.from({ length: 50 }, (_, i) => onePilotCrash(`Bench${i}`, 200 + 13 * i));
    line('runs queued', await load(16, () => {
      if (next >= tickets.length) return null;
      const i = next++;
      return [`${base}api/runs`, 'POST', JSON.stringify({ ticket: tickets[i], script: scripts[i % scripts.length] })];
    }, 202));
    const queued = Number(store.sql("SELECT COUNT(*) FROM runs WHERE status = 'queued'"));
    await api.stop();

    // Verification: the queue drained by 1, 2 and 4 workers in turn, each
    // on a fresh share of it. The runs are whole long games: the browser
    // tests' long game, nine minutes of play from the title to the crash
    // (26,700 frames, 754 points).
    const longGame = fs.readFileSync(require('path').join(__dirname, '..', '..', 'tests', 'web', 'scripts', 'long_game.txt'), 'utf8');
    for (const workers of [1, 2, 4]) {
      const share = Math.min(100 * workers, Math.floor(queued / 7) * workers);
      store.sql(`UPDATE runs SET status = 'held' WHERE status = 'queued' AND id NOT IN (SELECT id FROM runs WHERE status = 'queued' ORDER BY submitted LIMIT ${share})`);
      store.sql(`UPDATE runs SET script = '${longGame.replace(/'/g, "''")}' WHERE status = 'queued'`);
      const server = await startServer([...database, '--workers', String(workers), '--rate-limit', '0'], { data });
      const started = Date.now();
      const cpuBefore = cpuSeconds(server.child.pid);
      for (;;) {
        if (store.sql("SELECT COUNT(*) FROM runs WHERE status IN ('queued', 'verifying')") === '0') break;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      const elapsed = (Date.now() - started) / 1000;
      const cpu = cpuSeconds(server.child.pid) - cpuBefore;
      const wrong = store.sql("SELECT COUNT(*) FROM runs WHERE status = 'refused'");
      if (wrong !== '0') console.log(store.sql("SELECT reason, COUNT(*) FROM runs WHERE status = 'refused' GROUP BY reason"));
      console.log(`${kind.padEnd(10)} ${`verified, ${workers} worker(s)`.padEnd(22)} ${(share / elapsed).toFixed(1).padStart(7)} games/s   ${(share / cpu).toFixed(1)} games per core-second${wrong !== '0' ? `   (${wrong} refused)` : ''}`);
      if (workers === 4) {
        // The tables, read while the server holds a few thousand results.
        line('table reads', await load(32, () => [`${server.url}api/scores?players=1&period=all`, 'GET'], 200));
        line('table reads at 2000/s', await atRate(2000, () => [`${server.url}api/scores?players=1&period=all`, 'GET'], 200));
        line('hall-of-fame page', await load(32, () => [`${server.url}hall-of-fame`, 'GET'], 200));
      }
      await server.stop();
      store.sql("UPDATE runs SET status = 'queued' WHERE status = 'held'");
    }
  } finally {
    store.remove();
    fs.rmSync(data, { recursive: true, force: true });
  }
}

(async () => {
  console.log(`korvalix-server on loopback, ${seconds} s a measure, ${require('os').cpus().length} cores`);
  for (const kind of (process.argv[6] || 'sqlite,postgresql').split(',')) await benchStore(kind);
  agent.destroy();
})().catch((error) => { console.error(error); process.exit(1); });
