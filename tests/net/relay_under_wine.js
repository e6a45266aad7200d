'use strict';
// The Windows game online: korvalix.exe under Wine plays through a native
// korvalix-server's relay on loopback with a native Linux game, as host and
// as guest (with a Windows spectator), each with its own key script, and all
// end in the same state. Direct play and TLS, which the Windows build
// lacks, and an unknown room are refused plainly. korvalix.exe --submit
// sends a kept run to the same server's hall of fame over http://.
//   node relay_under_wine.js SERVER NATIVE_GAME DRIVE WINE_RUN KORVALIX_EXE
// Status 77 (skipped) where the native build beside has no korvalix-server.
const fs = require('fs');

const [serverProgram, nativeGame, , wineRun, windowsGame] = process.argv.slice(2);
for (const [program, what] of [[serverProgram, 'korvalix-server'], [nativeGame, 'the native game']]) {
  if (!program || !fs.existsSync(program)) {
    console.log(`relay_under_wine: skipped: no ${what} at ${program} (build the native build's korvalix-server)`);
    process.exit(77);
  }
}

const { describe, it, test } = require('node:test');
const assert = require('node:assert');
const { execFile, execFileSync } = require('child_process');
const path = require('path');
const { startServer, copyDrive, play, gameThroughRelay, scratchFolder, ticket, ageTicket, gameBuild } =
  require('../server/support.js');
const { sqliteStore } = require('../server/stores.js');
const { onePilotCrash } = require('../server/scripts.js');

const windows = [wineRun, windowsGame];
const programs = { Linux: [nativeGame], Windows: windows };
const versionOf = ([program, ...before]) => execFileSync(program, [...before, '--version']).toString().split(/\r?\n/)[0];

// Two builds of different checkouts refuse each other (and the host would
// wait on for a guest): say so at once.
test('the native game and korvalix.exe are one build', () => {
  assert.strictEqual(versionOf(programs.Linux), versionOf(windows),
    `the native build beside (${nativeGame}) is not of this checkout: build it again (scripts/windows build does)`);
});

// The two games at once: each is mostly waits for the other machine.
describe('through the relay', { concurrency: true }, () => {
  for (const [hostSide, guestSide] of [['Linux', 'Windows'], ['Windows', 'Linux']]) {
    it(`a ${hostSide} host and a ${guestSide} guest (and a Windows spectator) end alike`, async () => {
      const server = await startServer(['--workers', '0']);
      try {
        await gameThroughRelay(server, server,
          { host: programs[hostSide], guest: programs[guestSide], watcher: windows });
      } finally {
        await server.stop();
      }
    });
  }
});

test('the Windows game refuses direct play, TLS and an unknown room plainly', async () => {
  const server = await startServer(['--workers', '0']);
  try {
    const refusals = [
      [['--host', '7474'], /direct play over UDP is not in the Windows build.*--relay/],
      [['--join', '127.0.0.1:7474'], /direct play over UDP is not in the Windows build.*--relay/],
      [['--relay', server.url, '--join', 'NOSUCH'], /there is no room NOSUCH/],
      // The Windows build has no TLS (no OpenSSL for Windows here).
      [['--relay', server.url.replace(/^http:/, 'https:'), '--join', 'ABCDEF'], /TLS.*Windows build.*ws:\/\//],
      [['--relay', server.url.replace(/^http:/, 'wss:'), '--host'], /TLS.*Windows build.*ws:\/\//],
    ];
    for (const [args, said] of refusals) {
      const ended = await play(args, copyDrive(), 'idle\n', windows).ended;
      assert.strictEqual(ended.status, 1, `${args.join(' ')}: ${ended.errors}`);
      assert.match(ended.errors, said, args.join(' '));
    }
  } finally {
    await server.stop();
  }
});

// The player's folder of the Wine prefix (%APPDATA%\\Korvalix), where
// korvalix.exe keeps its last run.
function windowsPlayerFolder() {
  const appData = execFileSync(wineRun, ['cmd.exe', '/c', 'echo %APPDATA%']).toString().trim();
  return path.join(execFileSync(wineRun, ['winepath.exe', '-u', appData]).toString().trim(), 'Korvalix');
}

test('korvalix.exe --submit sends the kept run over http://, and says https:// needs TLS it lacks', async () => {
  const data = scratchFolder();
  const server = await startServer(['--workers', '1'], { data });
  const kept = path.join(windowsPlayerFolder(), 'last-run.json');
  const submit = () => new Promise((resolve) => {
    execFile(wineRun, [windowsGame, '--submit'], { timeout: 90000 },
      (error, stdout, stderr) => resolve({ status: error ? error.code : 0, stdout, stderr }));
  });
  try {
    const dealt = await ticket(server);
    ageTicket(sqliteStore(data), dealt.ticket, 3600);
    const run = { ticket: dealt.ticket, speed: 2000, sound: false, build: gameBuild(), bestScore: 1,
                  script: `seed=${dealt.seed}\n${onePilotCrash('Windows')}` };
    fs.mkdirSync(path.dirname(kept), { recursive: true });
    const base = server.url.replace(/\/$/, '');
    fs.writeFileSync(kept, `${JSON.stringify({ server: base.replace(/^http:/, 'https:'), ...run }, null, 2)}\n`);
    const refused = await submit();
    assert.strictEqual(refused.status, 1, refused.stderr);
    assert.match(refused.stderr, /https:\/\/.* needs TLS, which the Windows build does not speak.*http:\/\//);
    assert.ok(fs.existsSync(kept), 'the refused run stays kept');

    fs.writeFileSync(kept, `${JSON.stringify({ server: base, ...run }, null, 2)}\n`);
    const sent = await submit();
    assert.strictEqual(sent.status, 0, sent.stderr);
    assert.match(sent.stdout, /verified; see .*\/hall-of-fame/);
    assert.ok(!fs.existsSync(kept), 'a verified run is no longer kept');
  } finally {
    fs.rmSync(kept, { force: true });
    await server.stop();
  }
});
