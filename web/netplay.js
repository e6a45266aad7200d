'use strict';
// Two pilots online, where a korvalix-server serves the page: "play online"
// opens a room on that server (?online=host) and the note under the picture
// shows the link to share; opening a ?join=CODE link flies pilot 2 in that
// room's game, ?watch=CODE watches it. The game itself speaks to the relay.
const KorvalixNetplay = (() => {
  const params = new URLSearchParams(location.search);
  const playing = params.has('online') || params.has('join') || params.has('watch');

  async function setUp() {
    if (playing || params.has('script') || !(await KorvalixOnline.servedByKorvalixServer())) return;
    const button = document.createElement('button');
    button.id = 'play-online';
    button.textContent = 'play online';
    button.title = 'Open a room for a second pilot on this server and get the link to share';
    button.addEventListener('click', () => { location.search = '?online=host'; });
    KorvalixPage.addControl(button);
  }

  window.addEventListener('load', setUp);
  return { playing };
})();
