'use strict';
// The page around the game: what the URL asks for, the canvas, keys, pads,
// touch controls, the sound, and the player's drive in IndexedDB. The game
// (korvalix.js) calls in through KorvalixPage; nothing here knows the rules.

const KorvalixPage = (() => {
  const params = new URLSearchParams(location.search);
  const canvas = document.querySelector('canvas');
  const context = canvas.getContext('2d', { alpha: false });
  const stage = document.getElementById('stage');
  const scripted = params.has('script') || params.has('replay');
  const savedDrive = !scripted || params.get('drive') === 'saved';
  const soundOn = params.get('sound') === '1';

  // ---- The canvas: its backing store is the screenshot's size, CSS gives the 4:3 shape.
  let waiting = null;  // the picture for the next display refresh
  let frameRequested = false;

  function fitCanvas() {
    const box = stage.getBoundingClientRect();
    const fit = Math.min(box.width / 320, box.height / 240);
    const factor = fit >= 1 ? Math.floor(fit) : fit;
    canvas.style.width = `${320 * factor}px`;
    canvas.style.height = `${240 * factor}px`;
  }

  function put(picture) {
    if (canvas.width !== picture.width || canvas.height !== picture.height) {
      canvas.width = picture.width;
      canvas.height = picture.height;
    }
    context.putImageData(picture, 0, 0);
  }

  function draw(pixels, width, height, now) {
    const picture = new ImageData(pixels, width, height);
    if (now) {
      waiting = null;
      put(picture);
      return;
    }
    waiting = picture;
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(() => {
        frameRequested = false;
        if (waiting) put(waiting);
        waiting = null;
      });
    }
  }

  // ---- Keys: every keydown goes to the game, which looks it up in the
  // window's own table; the page keeps only its own shortcuts.
  const keys = [];

  function queueKey(code, key, numLock) {
    keys.push({ code, key, numLock });
    startAudio();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  document.addEventListener('keydown', (event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement && target.id !== 'typing') return;
    if (event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (event.altKey || event.ctrlKey || event.metaKey) return;  // the browser's shortcuts
    if (/^F\d+$/.test(event.key)) return;
    // The device keyboard's characters arrive through the typing field's input.
    if (target.id === 'typing' && (event.key.length === 1 || event.key === 'Unidentified')) return;
    event.preventDefault();  // no scrolling, no Tab out of the game
    queueKey(event.code, event.key, event.getModifierState('NumLock'));
  });

  // ---- Pads: the standard layout's first pad; the game maps the buttons.
  function pad() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const p of pads) {
      if (!p || !p.connected) continue;
      let buttons = 0;
      p.buttons.slice(0, 17).forEach((b, i) => { if (b.pressed) buttons |= 1 << i; });
      if (buttons) startAudio();
      return { buttons, x: p.axes[0] || 0, y: p.axes[1] || 0 };
    }
    return null;
  }

  // ---- Touch controls, on touch screens only: each button is a key, held
  // down it repeats as a held key does.
  function setUpTouch() {
    const touch = document.getElementById('touch');
    if (!(navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches)) return;
    touch.hidden = false;
    const typing = document.getElementById('typing');
    for (const button of touch.querySelectorAll('button[data-code], button[data-key]')) {
      let timer = null;
      const press = () => queueKey(button.dataset.code || '', button.dataset.key || '', false);
      const release = () => {
        clearTimeout(timer);
        timer = null;
        button.classList.remove('held');
      };
      button.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        button.setPointerCapture?.(event.pointerId);
        button.classList.add('held');
        press();
        const repeat = () => { press(); timer = setTimeout(repeat, 50); };
        timer = setTimeout(repeat, 400);
      });
      for (const name of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(name, release);
      button.addEventListener('contextmenu', (event) => event.preventDefault());
    }
    // The device's own keyboard, for names and the install path.
    document.getElementById('type').addEventListener('click', () => typing.focus());
    typing.addEventListener('beforeinput', (event) => {
      event.preventDefault();
      if (event.inputType === 'deleteContentBackward') queueKey('Backspace', 'Backspace', false);
      else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') queueKey('Enter', 'Enter', false);
      else if (event.data) for (const c of event.data) queueKey('', c, false);
    });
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

  // ---- The player's drive: IndexedDB under /saved, saved after every
  // file is renamed into place (every rewrite ends with one).
  let saving = false, saveAgain = false;

  function saveDrive() {
    if (!savedDrive) return;
    if (saving) { saveAgain = true; return; }
    saving = true;
    FS.syncfs(false, (error) => {
      saving = false;
      if (error) console.warn('korvalix: the drive could not be saved', error);
      if (saveAgain) { saveAgain = false; saveDrive(); }
    });
  }

  // The database holds the saved folder's files by path. An entry whose
  // path leads anywhere else (a damaged or foreign database) is never
  // loaded: it would be written over the installed game's files.
  function keepSavedEntriesInside() {
    const inSavedFolder = (path) => path === '/saved' ||
      (path.startsWith('/saved/') && path.split('/').slice(2).every((part) => part !== '' && part !== '.' && part !== '..'));
    const getRemoteSet = IDBFS.getRemoteSet;
    IDBFS.getRemoteSet = (mount, callback) => getRemoteSet.call(IDBFS, mount, (error, remote) => {
      if (!error && remote && remote.entries) {
        for (const path of Object.keys(remote.entries)) {
          if (inSavedFolder(path)) continue;
          console.warn('korvalix: a saved entry outside the saved folder is left out', path);
          delete remote.entries[path];
        }
      }
      callback(error, remote);
    });
  }

  function setUpDrive() {
    ENV.KORVALIX_DATA = '/installed/KORVALIX';
    ENV.XDG_DATA_HOME = '/saved';
    FS.mkdir('/saved');
    if (!savedDrive) return;
    keepSavedEntriesInside();
    FS.mount(IDBFS, {}, '/saved');
    addRunDependency('korvalix-drive');
    const load = () => FS.syncfs(true, (error) => {
      if (error) console.warn('korvalix: the saved drive could not be read', error);
      removeRunDependency('korvalix-drive');
    });
    if (localStorage.getItem('korvalix-reset')) {
      localStorage.removeItem('korvalix-reset');
      const request = indexedDB.deleteDatabase('/saved');
      request.onsuccess = request.onerror = request.onblocked = load;
    } else {
      load();
    }
    const rename = FS.rename;
    FS.rename = function (from, to) {
      rename.call(FS, from, to);
      if (to.startsWith('/saved/')) saveDrive();
    };
  }

  // ---- The end of the run, reported once.
  function finish(status, stateText) {
    if (window.korvalixResult !== undefined) return;
    let state = null;
    try { state = stateText ? JSON.parse(stateText) : null; } catch (error) { console.warn('korvalix: unreadable state', error); }
    window.korvalixResult = { status, state };
    document.title = 'Korvalix';
  }

  // ---- The page's own controls.
  function reloadWith(change) {
    const next = new URLSearchParams(location.search);
    change(next);
    location.search = next.toString();
  }

  function openScript(file) {
    file.text().then((text) => reloadWith((next) => next.set('script', text)));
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
    document.getElementById('reset').addEventListener('click', () => {
      if (!confirm('Forget the saved high scores and speed?')) return;
      localStorage.setItem('korvalix-reset', '1');
      location.reload();
    });
    document.getElementById('script-file').addEventListener('change', (event) => {
      if (event.target.files[0]) openScript(event.target.files[0]);
    });
    stage.addEventListener('dragover', (event) => event.preventDefault());
    stage.addEventListener('drop', (event) => {
      event.preventDefault();
      if (event.dataTransfer.files[0]) openScript(event.dataTransfer.files[0]);
    });
    for (const name of ['pointerdown', 'touchstart']) document.addEventListener(name, startAudio, { passive: true });
    addEventListener('resize', fitCanvas);
    document.addEventListener('fullscreenchange', fitCanvas);
    fitCanvas();
    canvas.focus();
    if ('serviceWorker' in navigator && location.protocol.startsWith('http'))
      navigator.serviceWorker.register('sw.js').catch((error) => console.warn('korvalix: no offline copy', error));
  }

  setUpTouch();
  setUpControls();

  return {
    parameter: (name) => {
      const online = KorvalixOnline.parameter(name);
      if (online !== undefined) return online;
      return params.has(name) ? params.get(name) : null;
    },
    gameEnded: (run) => KorvalixOnline.gameEnded(run),
    pace: () => KorvalixOnline.pace(),
    nextKey: () => keys.shift() || null,
    pad,
    draw,
    play,
    saveDrive,
    setUpDrive,
    finish,
    // What the sound does, for the page's tests.
    sound: () => ({ state: audio ? audio.state : 'not started', blocksPlayed, muted }),
  };
})();

var Module = {
  canvas: document.querySelector('canvas'),
  preRun: [KorvalixPage.setUpDrive, KorvalixOnline.setUp],
  onAbort: () => KorvalixPage.finish(1, null),
};
