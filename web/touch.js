'use strict';
// The touch controls, for players whose main input is touch: shown where
// the only pointer is coarse, or after a touch on a device that has shown no
// key or pad input yet; hidden by the first key of a physical keyboard or a
// pad's button, and brought back by the "touch controls" button. Each button
// is a key; held down it repeats as a held key does.
const KorvalixTouch = (() => {
  const touch = document.getElementById('touch');
  const menu = document.getElementById('touch-menu');
  const showButton = document.getElementById('touch-show');
  let shown = false;
  let keysSeen = false;  // a physical keyboard or a pad has been used

  function show(on) {
    if (on === shown) return;
    shown = on;
    touch.hidden = !on;
    if (!on) menu.hidden = true;
    document.body.classList.toggle('touch', on);
    showButton.hidden = on || !(navigator.maxTouchPoints > 0 || keysSeen);
    KorvalixLayout.fit();
  }

  // A key from a physical keyboard, or a pad's button.
  function keysUsed() {
    keysSeen = true;
    show(false);
  }

  function setUp(press) {
    for (const button of touch.querySelectorAll('button[data-code], button[data-key]')) {
      button.tabIndex = -1;  // the keyboard stays with the game
      let timer = null;
      const key = () => press(button.dataset.code || '', button.dataset.key || '');
      const release = () => {
        clearTimeout(timer);
        timer = null;
        button.classList.remove('held');
      };
      button.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        button.setPointerCapture?.(event.pointerId);
        button.classList.add('held');
        key();
        const repeat = () => { key(); timer = setTimeout(repeat, 50); };
        timer = setTimeout(repeat, 400);
        if (menu.contains(button)) menu.hidden = true;
      });
      for (const name of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(name, release);
      button.addEventListener('contextmenu', (event) => event.preventDefault());
    }
    for (const id of ['menu-open', 'menu-close', 'type']) document.getElementById(id).tabIndex = -1;
    document.getElementById('menu-open').addEventListener('click', () => { menu.hidden = !menu.hidden; });
    document.getElementById('menu-close').addEventListener('click', () => { menu.hidden = true; });
    showButton.addEventListener('click', () => show(true));
    document.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'touch' && !keysSeen) show(true);
    }, { capture: true, passive: true });
    const coarseOnly = matchMedia('(pointer: coarse)').matches && !matchMedia('(any-pointer: fine)').matches;
    showButton.hidden = !(navigator.maxTouchPoints > 0);
    if (coarseOnly) show(true);
  }

  return { setUp, keysUsed, shown: () => shown };
})();
