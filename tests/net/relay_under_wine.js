'use strict';
// The Windows game online: korvalix.exe under Wine plays through a native
// korvalix-server's relay on loopback with a native Linux game, as host and
// as guest (with a Windows spectator), each with its own key script, and all
// end in the same state. Direct play and TLS, which the Windows build
// lacks, and an unknown room are refused plainly.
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
const { execFileSync } = require('child_process');
const { startServer, copyDrive, play, gameThroughRelay } = require('../server/support.js');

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
