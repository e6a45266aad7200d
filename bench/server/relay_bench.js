'use strict';
// The netplay relay's capacity on one core: korvalix-server on loopback
// (pinned to core 0 when taskset is there, with one thread: --threads 1 unless
// told otherwise), N rooms of a host and a guest, each pilot sending 70 key
// messages a second of a key message's size, as the native and page clients
// do through /relay. For each N: the latency the relay adds to a message
// (sent to arrived at the other pilot, p50 and p99), messages lost, the
// server's CPU and its CPU a message, and the pilots' own CPU. The aim is a
// p99 under 5 ms; it stops at the first N that loses messages or whose p99
// passes a second (the server no longer keeps up).
//   node --experimental-websocket bench/server/relay_bench.js SERVER GAME DRIVE [SECONDS] [N,N,...]
//        [--threads N] [--pilots node|native]
// The pilots keep off core 0, each thread with whole rooms, so a message's
// two times come from one clock: node's WebSocket in worker threads, or
// (--pilots native) bench/server/relay_load.cpp built beside the server.
const { Worker, isMainThread, parentPort, workerData } = require('worker_threads');

const perSecond = 70;          // a pilot's key messages a second
const messageBytes = 14;       // as the relay passes them on: seat byte, kind, ack, first, stamps, a tick
const worstP99Ms = 5;           // the aim
const overloadedP99Ms = 1000;   // messages queue: more rooms only queue more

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

// The node pilots: worker threads on the cores the bench runs on, each with whole rooms.
async function nodePilots(url, rooms, seconds, cores) {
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
  return {
    threads: workers,
    async fly() {
      const cpuBefore = process.cpuUsage();
      for (const { worker } of running) worker.postMessage('go');
      const results = [];
      for (const { next, worker } of running) {
        const m = await next();
        if (m.failed) throw new Error(m.failed);
        results.push(m);
      }
      const used = process.cpuUsage(cpuBefore);
      for (const { worker } of running) await worker.terminate();
      const all = new Float64Array(results.reduce((n, r) => n + r.latencies.length, 0));
      let at = 0;
      for (const r of results) { all.set(r.latencies, at); at += r.latencies.length; }
      all.sort();
      const quantile = (q) => (all.length ? all[Math.min(all.length - 1, Math.floor(all.length * q))] : NaN);
      const total = (field) => results.reduce((n, r) => n + r[field], 0);
      return { sent: total('sent'), arrived: total('arrived'), refused: total('refused'), p50: quantile(0.5),
               p99: quantile(0.99), cpu: (used.user + used.system) / 1e6 };
    },
  };
}

// The native pilots (bench/server/relay_load.cpp, built beside the server):
// one thread per core the bench runs on, at most twelve, each with whole rooms.
async function nativePilots(url, rooms, seconds, cores, serverProgram) {
  const path = require('path');
  const { spawn } = require('child_process');
  const program = path.join(path.dirname(serverProgram), 'bench', 'relay_load');
  const threads = Math.max(1, Math.min(12, cores - 1));
  const child = spawn(program, [url, String(rooms), String(seconds), String(threads)], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  const lines = [];
  const waiting = [];
  child.stdout.on('data', (chunk) => {
    out += chunk;
    let end;
    while ((end = out.indexOf('\n')) >= 0) {
      const line = out.slice(0, end);
      out = out.slice(end + 1);
      if (waiting.length) waiting.shift()(line); else lines.push(line);
    }
  });
  const exited = new Promise((resolve) => child.once('exit', (status) => resolve(`exited ${status}`)));
  const next = () => Promise.race([lines.length ? Promise.resolve(lines.shift()) : new Promise((resolve) => waiting.push(resolve)), exited]);
  const ready = await next();
  if (ready !== 'ready') throw new Error(`the native pilots did not start: ${ready}`);
  return {
    threads,
    async fly() {
      child.stdin.write('go\n');
      const said = await next();
      if (!said.startsWith('{')) throw new Error(`the native pilots stopped: ${said}`);
      return JSON.parse(said);
    },
  };
}

async function step(rooms, { seconds, threads, pilots, serverProgram }) {
  const { startServer } = require('../../tests/server/support.js');
  const server = await startServer(['--threads', String(threads)]);
  try {
    const pinned = pinToCoreZero(server.child.pid);
    // The pilots keep off the server's core (worker threads take the main thread's cores).
    const cores = require('os').cpus().length;
    if (pinned && cores > 1) require('child_process').spawnSync('taskset', ['-a', '-c', '-p', `1-${cores - 1}`, String(process.pid)], { stdio: 'ignore' });
    const url = new URL('relay', server.url).href.replace(/^http/, 'ws');
    const flying = pilots === 'native' ? await nativePilots(url, rooms, seconds, cores, serverProgram)
                                       : await nodePilots(url, rooms, seconds, cores);
    const ticksBefore = cpuTicks(server.child.pid);
    const startedAt = Date.now();
    const r = await flying.fly();
    const elapsed = (Date.now() - startedAt) / 1000;
    const cpu = (cpuTicks(server.child.pid) - ticksBefore) / 100;
    return { rooms, pinned, ...r, lost: r.sent - r.arrived, rate: r.sent / seconds, cpuShare: cpu / elapsed,
             microsPerMessage: (cpu / r.sent) * 1e6, pilotShare: r.cpu / elapsed, pilotThreads: flying.threads };
  } finally {
    await server.stop();
  }
}

async function main() {
  const [serverProgram] = process.argv.slice(2);
  const positional = [];
  const options = { threads: 1, pilots: 'node' };
  for (let i = 5; i < process.argv.length; ++i) {
    const arg = process.argv[i];
    if (arg === '--threads') options.threads = Number(process.argv[++i]);
    else if (arg === '--pilots') options.pilots = process.argv[++i];
    else positional.push(arg);
  }
  if (!(options.threads >= 1) || !['node', 'native'].includes(options.pilots)) {
    throw new Error('usage: relay_bench.js SERVER GAME DRIVE [SECONDS] [N,N,...] [--threads N] [--pilots node|native]');
  }
  // On a shared machine other work would take the pinned core from the
  // server, and the measure would be of that: the server and the pilots
  // (started from here, so they inherit it) run ahead of it where allowed.
  let ahead = false;
  try { require('os').setPriority(0, -10); ahead = true; } catch { /* not allowed: as it comes */ }
  const seconds = Number(positional[0] || 10);
  const steps = (positional[1] || '100,250,500,1000').split(',').map(Number);
  console.log(`the netplay relay on loopback: rooms of two pilots, each sending ${perSecond} messages of ${messageBytes} bytes a second, ` +
              `${seconds} s a step; the server with --threads ${options.threads}, the ${options.pilots} pilots` +
              `${ahead ? ', both at nice -10' : ''}`);
  for (const rooms of steps) {
    const r = await step(rooms, { seconds, serverProgram, ...options });
    console.log(`${String(r.rooms).padStart(5)} rooms  ${r.rate.toFixed(0).padStart(7)} messages/s  p50 ${r.p50.toFixed(2)} ms  p99 ${r.p99.toFixed(2)} ms  ` +
                `lost ${r.lost}${r.refused ? `  refused ${r.refused}` : ''}  server CPU ${(r.cpuShare * 100).toFixed(0)}% of ${r.pinned ? 'core 0' : 'one core (not pinned: no taskset)'}` +
                ` (${r.microsPerMessage.toFixed(1)} µs a message)  pilots ${(r.pilotShare * 100).toFixed(0)}% of a core in ${r.pilotThreads} threads` +
                `${r.p99 > worstP99Ms ? `  (p99 over ${worstP99Ms} ms)` : ''}`);
    if (r.lost > 0 || r.refused > 0 || r.p99 > overloadedP99Ms) {
      console.log(`stopped at ${rooms} rooms: ${r.lost || r.refused ? 'messages lost or refused' : 'the server no longer keeps up'}`);
      break;
    }
  }
}
