'use strict';
// The device's own keyboard, for the names and the install path: a hidden
// field that the ⌨ button focuses. Predictive keyboards compose a word in
// the field and rewrite it as they go, so the game is not fed event by
// event: after each change that is no longer being composed, the field's
// text is held against what the game has already been given, and the game
// gets Backspaces for what went and the characters that came. Enter gives
// the game its Enter and closes the device keyboard.
const KorvalixTyping = (() => {
  const field = document.getElementById('typing');
  const form = document.getElementById('typing-form');
  let given = '';  // what the game has been given of the field's text
  let press = null;

  function catchUp() {
    const text = field.value;
    let same = 0;
    while (same < given.length && same < text.length && given[same] === text[same]) ++same;
    for (let i = same; i < given.length; ++i) press('Backspace', 'Backspace');
    for (const c of text.slice(same)) press('', c);
    given = text;
  }

  function enter() {
    catchUp();
    press('Enter', 'Enter');
    field.value = '';
    given = '';
    close();
  }

  // The device keyboard closes (play needs the whole screen); the keys go
  // on to the game.
  function close() {
    field.blur();
    document.getElementById('screen').focus({ preventScroll: true });
  }

  // Keys typed into the field: those that change its text come through its
  // input events; Enter, and Backspace in an empty field, go straight on.
  function keydown(event) {
    if (event.isComposing || event.key === 'Process' || event.key === 'Unidentified') return true;
    if (event.key === 'Enter') {
      event.preventDefault();
      enter();
      return true;
    }
    if (event.key === 'Backspace' && field.value === '') {
      event.preventDefault();
      press('Backspace', 'Backspace');
      return true;
    }
    return event.key.length === 1 || event.key === 'Backspace';
  }

  function setUp(pressKey) {
    press = pressKey;
    document.getElementById('type').addEventListener('click', () => field.focus());
    field.addEventListener('input', (event) => { if (!event.isComposing) catchUp(); });
    field.addEventListener('compositionend', catchUp);
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      enter();
    });
    field.addEventListener('blur', () => {
      catchUp();
      field.value = '';
      given = '';
    });
  }

  // The game has stopped reading a line: the device keyboard goes.
  function lineDone() {
    if (document.activeElement === field) close();
  }

  return { setUp, keydown, lineDone, field };
})();
