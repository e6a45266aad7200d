'use strict';
// Where the picture stands and how large: the 320x200 (or 640x400) canvas
// shown with the 4:3 shape of the monitor the game was made for, its width a
// whole factor of device pixels so that every pixel column is equally wide,
// placed on whole device pixels, in the room the touch controls leave. Worked
// out again whenever that room or the device pixel ratio changes (resize,
// orientation, fullscreen, zoom, another monitor).
const KorvalixLayout = (() => {
  const canvas = document.getElementById('screen');
  const picture = document.getElementById('picture');

  // The picture's size in device pixels for a box of `deviceWidth` x
  // `deviceHeight` device pixels: `sourceWidth` (320 or 640) times the
  // largest whole factor whose 4:3 height fits too, or, in a box smaller
  // than the picture itself, the largest 4:3 shape that fits.
  function pictureSize(deviceWidth, deviceHeight, sourceWidth) {
    const factor = Math.floor(Math.min(deviceWidth / sourceWidth, deviceHeight * 4 / 3 / sourceWidth));
    const width = factor >= 1 ? sourceWidth * factor : Math.max(1, Math.floor(Math.min(deviceWidth, deviceHeight * 4 / 3)));
    return { width, height: Math.round(width * 3 / 4), factor: factor >= 1 ? factor : width / sourceWidth };
  }

  let shown = null;  // what fit() last worked out, for the page's tests

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const box = picture.getBoundingClientRect();
    // A hair under a whole device pixel is the layout's rounding, not less room.
    const size = pictureSize(Math.floor(box.width * ratio + 0.01), Math.floor(box.height * ratio + 0.01), canvas.width);
    // Centred, its corner on a whole device pixel of the viewport. The box
    // keeps the picture's own size in CSS pixels and one transform moves and
    // scales it: the compositor then maps it onto device pixels exactly,
    // where a box of a fractional CSS size would be snapped unevenly.
    const left = Math.round(box.left * ratio + (box.width * ratio - size.width) / 2);
    const top = Math.round(box.top * ratio + (box.height * ratio - size.height) / 2);
    canvas.style.width = `${canvas.width}px`;
    canvas.style.height = `${canvas.width * 3 / 4}px`;
    canvas.style.transform = `translate(${left / ratio - box.left}px, ${top / ratio - box.top}px) ` +
                             `scale(${size.width / (canvas.width * ratio)})`;
    shown = { ratio, factor: size.factor, deviceWidth: size.width, deviceHeight: size.height };
    watchRatio(ratio);
  }

  // A change of the device pixel ratio alone (zoom, another monitor) need not
  // resize anything: a media query on the ratio in force tells.
  let ratioQuery = null;
  function watchRatio(ratio) {
    if (ratioQuery && ratioQuery.ratio === ratio) return;
    ratioQuery?.list.removeEventListener('change', fit);
    const list = matchMedia(`(resolution: ${ratio}dppx)`);
    list.addEventListener('change', fit);
    ratioQuery = { ratio, list };
  }

  // Landscape puts the touch controls beside the picture, portrait below it.
  function orient() {
    const landscape = window.innerWidth >= window.innerHeight;
    document.body.classList.toggle('landscape', landscape);
    document.body.classList.toggle('portrait', !landscape);
  }

  function setUp() {
    orient();
    new ResizeObserver(fit).observe(picture);
    addEventListener('resize', () => { orient(); fit(); });
    addEventListener('orientationchange', () => { orient(); fit(); });
    document.addEventListener('fullscreenchange', fit);
    fit();
  }

  return { setUp, fit, orient, pictureSize, shown: () => shown };
})();
