'use strict';
// Two pilots online, where a korvalix-server serves the page: "play online"
// opens a room on that server (?online=host) and the note under the picture
// shows the link to share; opening a ?join=CODE link flies pilot 2 in that
// room's game, ?watch=CODE watches it. The game itself speaks to the relay.
const KorvalixNetplay = (() => {
  const params = new URLSearchParams(location.search);
  const playing = params.has('online') || params.has('join') || params.has('watch');

  // Only korvalix-server marks its files so, and only it has a relay.
  async function servedByKorvalixServer() {
    try {
      const answer = await fetch('manifest.webmanifest', { cache: 'no-store' });
      await answer.arrayBuffer();
      return answer.headers.has('X-Korvalix-Hall-Of-Fame');
    } catch {
      return false;
    }
  }

  async function setUp() {
    if (playing || params.has('script') || !(await servedByKorvalixServer())) return;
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
