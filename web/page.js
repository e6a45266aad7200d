'use strict';
// The page around the game: what the URL asks for, the canvas, keys, pads,
// the sound, the end of a run and the page's own controls. The game
// (korvalix.js) calls in through KorvalixPage; nothing here knows the rules.
// Beside it: layout.js (the picture's size), touch.js, typing.js (the
// device's keyboard) and drive.js (the player's drive).
const KorvalixPage = (() => {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  // Low latency: the picture goes to the display without waiting for the
  // page's own frames, which also spares a copy per picture.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const stage = document.getElementById('stage');

  // A replay opened from a file is kept in the tab, never in the address,
  // and played once: a reload plays a live game again.
  const replayKey = 'korvalix-replay';
  const replay = sessionStorage.getItem(replayKey);
  if (replay !== null) sessionStorage.removeItem(replayKey);
  const script = replay !== null ? replay : params.get('script');
  const scripted = script !== null || params.has('replay');
  const savedDrive = !scripted || params.get('drive') === 'saved';
  const soundOn = params.get('sound') === '1';

  // A normal live game, with the sound as it is now.
  const liveGame = () => location.pathname + (soundOn ? '?sound=1' : '');

  // ---- The canvas: its backing store is the screenshot's size; layout.js
  // gives it its shape and size. The picture is put up at once, from the
  // game's memory; the display shows it at its next refresh.
  function draw(pixels, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      KorvalixLayout.fit();
    }
    context.putImageData(new ImageData(pixels, width, height), 0, 0);
  }

  // ---- Input, and the game's rest: while only a key can change what the
  // game does next it waits here, and any input wakes it.
  const keys = [];
  let wake = null;
  let halted = false;  // the drive went to another tab: the game stays where it is

  function wakeUp() {
    const resolve = wake;
    wake = null;
    resolve?.();
  }

  function rest(milliseconds) {
    return new Promise((resolve) => {
      if (halted) return;
      if (keys.length) { resolve(); return; }
      const timer = milliseconds >= 0 ? setTimeout(wakeUp, milliseconds) : null;
      wake = () => { clearTimeout(timer); resolve(); };
    });
  }

  function queueKey(code, key, numLock = false) {
    if (ended) return;
    keys.push({ code, key, numLock });
    startAudio();
    wakeUp();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  const controls = document.getElementById('controls');

  document.addEventListener('keydown', (event) => {
    const target = event.target;
    const typing = target === KorvalixTyping.field;
    if (typing && KorvalixTyping.keydown(event)) return;
    if (!typing && target !== canvas && target !== document.body && target !== document.documentElement) {
      // The page's own controls take Tab, Enter and space as any page does; Esc goes back to the game.
      if (event.key === 'Escape' && !ended) { event.preventDefault(); canvas.focus(); }
      return;
    }
    if (event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    // Tab is pilot 2's fire: F2 is the way to the page's controls.
    if (event.key === 'F2') {
      event.preventDefault();
      controls.querySelector('button:not([hidden]), a')?.focus();
      return;
    }
    if (event.altKey || event.ctrlKey || event.metaKey) return;  // the browser's shortcuts
    if (/^F\d+$/.test(event.key)) return;
    event.preventDefault();  // no scrolling, no Tab out of the game
    if (!typing) KorvalixTouch.keysUsed();
    queueKey(event.code, event.key, event.getModifierState('NumLock'));
  });

  // ---- Pads: the standard layout's first pad; the game maps the buttons.
  // Looked at only while one is connected.
  let padsConnected = 0;
  const countPads = () => {
    padsConnected = navigator.getGamepads ? Array.from(navigator.getGamepads()).filter((p) => p && p.connected).length : 0;
    wakeUp();
  };
  addEventListener('gamepadconnected', countPads);
  addEventListener('gamepaddisconnected', countPads);

  function pad() {
    if (!padsConnected) return null;
    for (const p of navigator.getGamepads()) {
      if (!p || !p.connected) continue;
      let buttons = 0;
      p.buttons.slice(0, 17).forEach((b, i) => { if (b.pressed) buttons |= 1 << i; });
      if (buttons) { startAudio(); KorvalixTouch.keysUsed(); }
      return { buttons, x: p.axes[0] || 0, y: p.axes[1] || 0 };
    }
    return null;
  }

  // ---- Sound: WebAudio starts with the first key or touch, as browsers require.
  let audio = null, gain = null, cursor = 0, muted = false, blocksPlayed = 0;
  const blockSamples = 2048;
  let block = new Float32Array(blockSamples), filled = 0;

  function startAudio() {
    if (!soundOn) return;
    if (!audio) {
      audio = new AudioContext();
      gain = audio.createGain();
      gain.gain.value = muted ? 0 : 1;
      gain.connect(audio.destination);
    }
    if (audio.state === 'suspended') audio.resume();
  }

  function play(samples) {
    if (!audio || audio.state !== 'running') return;  // not started yet: the sound is dropped
    for (let i = 0; i < samples.length; ++i) {
      block[filled++] = samples[i] / 32768;
      if (filled === blockSamples) {
        schedule(block);
        block = new Float32Array(blockSamples);
        filled = 0;
      }
    }
  }

  function schedule(samples) {
    const buffer = audio.createBuffer(1, samples.length, 44100);
    buffer.copyToChannel(samples, 0);
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(gain);
    // A little ahead of the output, never far behind or far ahead of it.
    const now = audio.currentTime;
    if (cursor < now + 0.02 || cursor > now + 0.3) cursor = now + 0.06;
    source.start(cursor);
    cursor += buffer.duration;
    ++blocksPlayed;
  }

  // ---- Panels and notes: every end and every refusal says so, with a way on.
  const panel = document.getElementById('panel');
  const notes = document.getElementById('notes');

  function action(label, run) {
    const element = typeof run === 'string' ? document.createElement('a') : document.createElement('button');
    element.textContent = label;
    if (typeof run === 'string') element.href = run;
    else element.addEventListener('click', run);
    return element;
  }

  // In the picture's place: a title, a text and the ways on (links or buttons).
  function showPanel(title, text, actions) {
    document.getElementById('panel-title').textContent = title;
    document.getElementById('panel-text').textContent = text;
    document.getElementById('panel-actions').replaceChildren(...actions);
    panel.hidden = false;
    panel.querySelector('a, button')?.focus();
  }

  function hidePanel() {
    panel.hidden = true;
  }

  // A note under the picture; `id` names it, so that it can be replaced or
  // taken away (note(id, null)).
  function note(id, text, actions = []) {
    let element = document.getElementById(`note-${id}`);
    if (text === null) { element?.remove(); return; }
    if (!element) {
      element = document.createElement('p');
      element.id = `note-${id}`;
      notes.append(element);
    }
    element.replaceChildren(text, ...actions);
  }

  // What the program said last on its error output, and a saved file that
  // could not be read (the game then asks for its installation folder).
  let lastWords = '';
  let unreadable = null;
  function printErr(text) {
    console.warn(text);
    if (!text.startsWith('korvalix: ')) return;
    lastWords = text.slice('korvalix: '.length);
    const asking = /^(.*) \((.+)\): asking for the installation folder$/.exec(lastWords);
    if (asking && savedDrive && /SCORES\.[12]|SPEED\.CFG/i.test(asking[2])) {
      unreadable = { reason: asking[1], file: asking[2] };
      note('unreadable', `The saved file ${asking[2]} could not be read (${asking[1]}), so the game asks for ` +
           'its installation folder, as it did on a PC (Enter accepts the folder shown). "reset" restores the ' +
           'shipped high-score tables and speed.', [action('reset', resetDrive)]);
    }
  }

  // ---- The end of the run, reported once and shown.
  let ended = false;
  function finish(status, stateText) {
    if (window.korvalixResult !== undefined) return;
    let state = null;
    try { state = stateText ? JSON.parse(stateText) : null; } catch (error) { console.warn('korvalix: unreadable state', error); }
    window.korvalixResult = { status, state };
    ended = true;
    wakeUp();
    if (halted) return;
    if (status === 2) {
      showPanel('This address cannot be played', `${lastWords || 'A parameter of the address cannot be used.'}`,
                [action('Play a normal game', liveGame())]);
    } else if (status === 1) {
      const more = unreadable ? `\n\nThe saved file ${unreadable.file} could not be read: "reset" restores the shipped tables.` : '';
      showPanel('The game has ended', `${lastWords || 'The game stopped.'}${more}`,
                [action('Play again', liveGame()), ...(unreadable ? [action('reset', resetDrive)] : [])]);
    } else if (scripted) {
      showPanel('The replay has ended', 'Watch it again, or play a game of your own.',
                [action('watch again', () => (replay !== null ? playReplay(replay) : location.reload())), action('play', liveGame())]);
    } else {
      showPanel('The game has ended', 'You chose "Quit !" in the title menu.', [action('Play again', liveGame())]);
    }
  }

  // ---- The page's own controls.
  function reloadWith(change) {
    const next = new URLSearchParams(location.search);
    change(next);
    location.search = next.toString();
  }

  // A replay goes into the tab's storage and the page starts again without
  // any script in its address.
  function playReplay(text) {
    try {
      sessionStorage.setItem(replayKey, text);
    } catch (error) {
      note('replay', `This replay is too large for the browser to keep (${Math.round(text.length / 1024)} kB).`);
      return;
    }
    const next = new URLSearchParams(location.search);
    next.delete('script');
    const search = next.toString();
    if (search === location.search.slice(1)) location.reload();
    else location.search = search;
  }

  function openScript(file) {
    file.text().then(playReplay);
  }

  function resetDrive() {
    if (!confirm('Forget the saved high scores and speed?')) return;
    localStorage.setItem('korvalix-reset', '1');
    location.href = liveGame();
  }

  function setUpControls() {
    document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
    const sound = document.getElementById('sound');
    sound.textContent = soundOn ? 'sound: on' : 'sound: off';
    sound.addEventListener('click', () => reloadWith((next) => {
      if (soundOn) next.delete('sound'); else next.set('sound', '1');
    }));
    const mute = document.getElementById('mute');
    mute.hidden = !soundOn;
    mute.addEventListener('click', () => {
      muted = !muted;
      mute.textContent = muted ? 'unmute' : 'mute';
      if (gain) gain.gain.value = muted ? 0 : 1;
    });
    document.getElementById('reset').addEventListener('click', resetDrive);
    const scriptFile = document.getElementById('script-file');
    document.getElementById('open').addEventListener('click', () => scriptFile.click());
    scriptFile.addEventListener('change', (event) => {
      if (event.target.files[0]) openScript(event.target.files[0]);
    });
    stage.addEventListener('dragover', (event) => event.preventDefault());
    stage.addEventListener('drop', (event) => {
      event.preventDefault();
      if (event.dataTransfer.files[0]) openScript(event.dataTransfer.files[0]);
    });
    for (const name of ['pointerdown', 'touchstart']) document.addEventListener(name, startAudio, { passive: true });
    canvas.focus();
    if ('serviceWorker' in navigator && location.protocol.startsWith('http'))
      navigator.serviceWorker.register('sw.js').catch((error) => console.warn('korvalix: no offline copy', error));
  }

  // ---- The drive: the player's own unless a script runs on a fresh copy.
  function setUpDrive() {
    ENV.KORVALIX_DATA = '/installed/KORVALIX';
    ENV.XDG_DATA_HOME = '/saved';
    FS.mkdir('/saved');
    if (!savedDrive) return;
    KorvalixDrive.setUp({
      waiting: (takeOver) => showPanel('Korvalix is open in another tab',
        'Its saved high scores and speed belong to one tab at a time. Close the other tab, or play here: the other tab stops.',
        [action('play here', takeOver)]),
      granted: hidePanel,
      lost: () => {
        halted = true;
        showPanel('Korvalix is now played in another tab',
                  'That tab has the saved high scores and speed now; this one has stopped.',
                  [action('play here again', () => location.reload())]);
      },
      refused: (paths) => note('refused', `Another tab had changed ${paths.join(', ')}: this tab's change was not saved over it.`),
    });
  }

  KorvalixLayout.setUp();
  KorvalixTouch.setUp(queueKey);
  KorvalixTyping.setUp(queueKey);
  setUpControls();
  countPads();

  return {
    parameter: (name) => {
      if (name === 'script' && replay !== null) return replay;
      const online = KorvalixOnline.parameter(name);
      if (online !== undefined) return online;
      return params.has(name) ? params.get(name) : null;
    },
    gameEnded: (run) => KorvalixOnline.gameEnded(run),
    pace: () => KorvalixOnline.pace(),
    nextKey: () => keys.shift() || null,
    rest,
    // Anything that brings the game news (a message from the network) wakes its rest.
    wake: wakeUp,
    padsConnected: () => padsConnected,
    pad,
    draw,
    play,
    readingLine: (reading) => { if (!reading) KorvalixTyping.lineDone(); },
    saveDrive: () => KorvalixDrive.save(),
    setUpDrive,
    finish,
    printErr,
    // For other parts of the page: a control beside the page's own, a note
    // under the picture, a panel in its place.
    addControl: (element) => controls.insertBefore(element, document.getElementById('hint')),
    note,
    showPanel,
    hidePanel,
    // What the sound does, for the page's tests.
    sound: () => ({ state: audio ? audio.state : 'not started', blocksPlayed, muted }),
  };
})();

var Module = {
  canvas: document.getElementById('screen'),
  preRun: [KorvalixPage.setUpDrive, KorvalixOnline.setUp],
  printErr: KorvalixPage.printErr,
  onAbort: () => KorvalixPage.finish(1, null),
};
