'use strict';
// The netplay relay's capacity on one core: korvalix-server on loopback
// (pinned to core 0 when taskset is there), N rooms of a host and a guest,
// each pilot sending 70 key messages a second of a key message's size, as
// the native and page clients do through /relay. For each N: the latency the
// relay adds to a message (sent to arrived at the other pilot, p50 and p99),
// messages lost, and the server's CPU. Stops at the first N whose p99 passes
// 5 ms or that loses messages.
//   node --experimental-websocket bench/server/relay_bench.js SERVER GAME DRIVE [SECONDS] [N,N,...]
// The pilots live in worker threads on the other cores, each with whole
// rooms, so a message's two times come from one clock.
const { Worker, isMainThread, parentPort, workerData } = require('worker_threads');

const perSecond = 70;          // a pilot's key messages a second
const messageBytes = 14;       // as the relay passes them on: seat byte, kind, ack, first, stamps, a tick
const worstP99Ms = 5;

if (!isMainThread) {
  pilots(workerData).catch((error) => parentPort.postMessage({ failed: String(error && error.stack || error) }));
} else {
  main().catch((error) => { console.error(error); process.exit(1); });
}

// ---- a worker: its share of the rooms ----
async function pilots({ url, rooms, seconds }) {
  const { performance } = require('perf_hooks');
  const latencies = [];
  let sent = 0;
  let arrived = 0;
  let refused = 0;

  function open() {
    const socket = new WebSocket(url);
    socket.binaryType = 'arraybuffer';
    const words = [];
    const waiting = [];
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') {
        const word = JSON.parse(event.data);
        if (word.error) ++refused;
        if (waiting.length) waiting.shift()(word); else words.push(word);
        return;
      }
      // [seat, 0, time as a double, pad...]: the time it was sent.
      const frame = new DataView(event.data);
      latencies.push(performance.now() - frame.getFloat64(2, true));
      ++arrived;
    };
    const word = () => (words.length ? Promise.resolve(words.shift()) : new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the relay did not answer')), 20000);
      waiting.push((w) => { clearTimeout(timer); resolve(w); });
    }));
    const opened = new Promise((resolve, reject) => {
      socket.onopen = resolve;
      socket.onerror = () => reject(new Error('no connection to the relay'));
    });
    return { socket, opened, word };
  }

  // Rooms made as the clients make them: the host creates, the guest joins by the code.
  const made = [];
  for (let i = 0; i < rooms; i += 25) {
    made.push(...await Promise.all(Array.from({ length: Math.min(25, rooms - i) }, async () => {
      const host = open();
      await host.opened;
      host.socket.send(JSON.stringify({ create: true }));
      const { room } = await host.word();
      if (!room) throw new Error('no room made');
      const guest = open();
      await guest.opened;
      guest.socket.send(JSON.stringify({ join: room }));
      const { seat } = await guest.word();
      const joined = await host.word();
      if (seat !== 1 || joined.joined !== 1) throw new Error(`guest not seated: ${seat}`);
      return { host, guest };
    })));
  }
  parentPort.postMessage({ ready: true });
  await new Promise((resolve) => parentPort.once('message', resolve));

  // Each pilot on its own phase of the 1/70 s beat, as games started apart are.
  const players = [];
  for (const { host, guest } of made) {
    players.push({ socket: host.socket, seatByte: true }, { socket: guest.socket, seatByte: false });
  }
  const period = 1000 / perSecond;
  const start = performance.now();
  players.forEach((player, i) => { player.due = start + (period * i) / players.length; });
  const until = start + seconds * 1000;
  const hostFrame = new ArrayBuffer(messageBytes);
  const guestFrame = new ArrayBuffer(messageBytes - 1);
  for (;;) {
    const now = performance.now();
    if (now >= until) break;
    for (const player of players) {
      if (player.due > now) continue;
      player.due += period;
      const buffer = player.seatByte ? hostFrame : guestFrame;
      const view = new DataView(buffer);
      // The host names seat 1; the relay puts the sender's seat in front of the guest's.
      if (player.seatByte) view.setUint8(0, 1);
      const at = player.seatByte ? 1 : 0;
      view.setUint8(at, 0);
      view.setFloat64(at + 1, performance.now(), true);
      player.socket.send(buffer);
      ++sent;
    }
    await new Promise((resolve) => setTimeout(resolve, 1));
  }
  // What is still on its way gets a second.
  const drained = performance.now() + 1000;
  while (arrived < sent && performance.now() < drained) await new Promise((resolve) => setTimeout(resolve, 10));
  for (const player of players) player.socket.close();
  parentPort.postMessage({ latencies: Float64Array.from(latencies), sent, arrived, refused });
}

// ---- the main thread: the server and the steps ----
function cpuTicks(pid) {
  const fields = require('fs').readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime, stime
}

function pinToCoreZero(pid) {
  const { spawnSync } = require('child_process');
  const pinned = spawnSync('taskset', ['-a', '-c', '-p', '0', String(pid)], { stdio: 'ignore' });
  return pinned.status === 0;
}

async function step(rooms, seconds) {
  const { startServer } = require('../../tests/server/support.js');
  // A server on a machine of one core runs two HTTP threads (one per core, at least two).
  const server = await startServer(['--threads', '2']);
  try {
    const pinned = pinToCoreZero(server.child.pid);
    // The pilots keep off the server's core (worker threads take the main thread's cores).
    const cores = require('os').cpus().length;
    if (pinned && cores > 1) require('child_process').spawnSync('taskset', ['-a', '-c', '-p', `1-${cores - 1}`, String(process.pid)], { stdio: 'ignore' });
    const url = new URL('relay', server.url).href.replace(/^http/, 'ws');
    const workers = Math.max(1, Math.min(12, cores - 1, Math.ceil(rooms / 20)));
    const running = [];
    for (let w = 0; w < workers; ++w) {
      const share = Math.floor(rooms / workers) + (w < rooms % workers ? 1 : 0);
      const worker = new Worker(__filename, { workerData: { url, rooms: share, seconds } });
      const said = [];
      const waiting = [];
      worker.on('message', (m) => (waiting.length ? waiting.shift()(m) : said.push(m)));
      worker.on('error', (e) => (waiting.length ? waiting.shift()({ failed: String(e) }) : said.push({ failed: String(e) })));
      const next = () => (said.length ? Promise.resolve(said.shift()) : new Promise((resolve) => waiting.push(resolve)));
      running.push({ worker, next });
    }
    for (const { next } of running) {
      const m = await next();
      if (m.failed) throw new Error(m.failed);
    }
    const ticksBefore = cpuTicks(server.child.pid);
    const startedAt = Date.now();
    for (const { worker } of running) worker.postMessage('go');
    const results = [];
    for (const { next, worker } of running) {
      const m = await next();
      if (m.failed) throw new Error(m.failed);
      results.push(m);
      await worker.terminate();
    }
    const elapsed = (Date.now() - startedAt) / 1000;
    const cpu = (cpuTicks(server.child.pid) - ticksBefore) / 100;
    const all = new Float64Array(results.reduce((n, r) => n + r.latencies.length, 0));
    let at = 0;
    for (const r of results) { all.set(r.latencies, at); at += r.latencies.length; }
    all.sort();
    const quantile = (q) => (all.length ? all[Math.min(all.length - 1, Math.floor(all.length * q))] : NaN);
    const sent = results.reduce((n, r) => n + r.sent, 0);
    const arrived = results.reduce((n, r) => n + r.arrived, 0);
    const refused = results.reduce((n, r) => n + r.refused, 0);
    return { rooms, pinned, sent, arrived, lost: sent - arrived, refused, p50: quantile(0.5), p99: quantile(0.99),
             rate: sent / seconds, cpuShare: cpu / elapsed };
  } finally {
    await server.stop();
  }
}

async function main() {
  const seconds = Number(process.argv[5] || 10);
  const steps = (process.argv[6] || '100,250,500,1000').split(',').map(Number);
  console.log(`the netplay relay on loopback: rooms of two pilots, each sending ${perSecond} messages of ${messageBytes} bytes a second, ${seconds} s a step`);
  for (const rooms of steps) {
    const r = await step(rooms, seconds);
    console.log(`${String(r.rooms).padStart(5)} rooms  ${r.rate.toFixed(0).padStart(7)} messages/s  p50 ${r.p50.toFixed(2)} ms  p99 ${r.p99.toFixed(2)} ms  ` +
                `lost ${r.lost}${r.refused ? `  refused ${r.refused}` : ''}  server CPU ${(r.cpuShare * 100).toFixed(0)}% of ${r.pinned ? 'core 0' : 'one core (not pinned: no taskset)'}`);
    if (r.p99 > worstP99Ms || r.lost > 0 || r.refused > 0) {
      console.log(`stopped at ${rooms} rooms: ${r.lost || r.refused ? 'messages lost or refused' : `p99 over ${worstP99Ms} ms`}`);
      break;
    }
  }
}
