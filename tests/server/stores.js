'use strict';
// The two stores the hall of fame runs on, each as a test sees it: the
// server's --database argument and a way to read and change the tables
// directly (to age a ticket, or count verifications). PostgreSQL is a
// throwaway cluster of the test's own: initdb --no-sync, a socket folder of
// its own and no TCP port; as root it runs as the postgres user.
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function postgresBin() {
  const root = '/usr/lib/postgresql';
  if (!fs.existsSync(root)) return null;
  const versions = fs.readdirSync(root).filter((v) => fs.existsSync(path.join(root, v, 'bin', 'initdb')));
  versions.sort((a, b) => Number(b) - Number(a));
  return versions.length ? path.join(root, versions[0], 'bin') : null;
}

function startPostgres() {
  const bin = postgresBin();
  if (!bin) throw new Error('no PostgreSQL server (scripts/install-packages server)');
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'korvalix-pg-'));
  fs.chmodSync(root, 0o755);
  const data = path.join(root, 'data');
  const socket = path.join(root, 'socket');
  fs.mkdirSync(data, { mode: 0o700 });
  fs.mkdirSync(socket);
  const asRoot = process.getuid() === 0;
  if (asRoot) {
    const uid = Number(execFileSync('id', ['-u', 'postgres']).toString().trim());
    const gid = Number(execFileSync('id', ['-g', 'postgres']).toString().trim());
    for (const folder of [data, socket]) fs.chownSync(folder, uid, gid);
  }
  const run = (program, args) => {
    const command = asRoot ? ['runuser', '-u', 'postgres', '--', path.join(bin, program), ...args]
                           : [path.join(bin, program), ...args];
    const result = spawnSync(command[0], command.slice(1), { encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`${program} failed: ${result.stderr}${result.stdout}`);
    return result.stdout;
  };
  run('initdb', ['--no-sync', '-D', data, '-U', 'postgres', '--auth=trust', '-E', 'UTF8', '--locale=C']);
  const options = `-k ${socket} -c listen_addresses='' -p 5432 -c fsync=off -c max_connections=200`;
  const start = () => run('pg_ctl', ['-w', '-D', data, '-l', path.join(socket, 'log'), '-o', options, 'start']);
  const stop = (mode = 'fast') => run('pg_ctl', ['-w', '-D', data, '-m', mode, 'stop']);
  start();
  const url = `postgresql:///postgres?host=${socket}&port=5432&user=postgres`;
  // The cluster's processes, by id: the postmaster (postmaster.pid) and its children.
  const processes = () => {
    const postmaster = fs.readFileSync(path.join(data, 'postmaster.pid'), 'utf8').split('\n')[0].trim();
    const children = execFileSync('ps', ['-o', 'pid=', '--ppid', postmaster]).toString().split('\n').map((p) => p.trim());
    return [postmaster, ...children].filter(Boolean).map(Number);
  };
  // A database that hangs rather than refuses (a cut link): every process stopped.
  const signalAll = (signal) => { for (const pid of processes()) process.kill(pid, signal); };
  return {
    name: 'postgresql',
    database: url,
    start, stop,
    freeze: () => signalAll('SIGSTOP'),
    thaw: () => signalAll('SIGCONT'),
    sql: (statement) => execFileSync('psql', [url, '-At', '-v', 'ON_ERROR_STOP=1', '-c', statement]).toString().trim(),
    remove: () => {
      try { stop('immediate'); } catch { /* already stopped */ }
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

// SQLite: the server's default, a file in its data folder.
function sqliteStore(dataFolder) {
  const file = path.join(dataFolder, 'hall-of-fame.sqlite');
  return {
    name: 'sqlite',
    database: null,
    sql: (statement) => execFileSync('sqlite3', ['-cmd', '.timeout 10000', file, statement]).toString().trim(),
    remove: () => {},
  };
}

module.exports = { startPostgres, sqliteStore, postgresBin };
