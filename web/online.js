'use strict';
// The hall of fame, when the page came from a korvalix-server: a ticket as
// the page starts (its seed is the run's), a "submit to the hall of fame"
// control after a game that ends with a score, and ?replay=ID, which plays a
// verified run from the server, paced, with fast-forward. From any other web
// server the page asks for nothing and shows none of it.
const KorvalixOnline = (() => {
  const params = new URLSearchParams(location.search);
  const replay = params.get('replay');
  // A live game that may count: no script and no seed of the player's own.
  const live = !params.has('script') && !params.has('seed') && !replay;
  const controls = document.getElementById('controls');
  let ticket = null;     // {ticket, seed, expires}
  let watched = null;    // the run being watched: {script, seed, speed, sound}
  let lastRun = null;    // the run so far, as it stood when the last game ended with a score
  let state = 'offline'; // offline, ready, sending, queued, verified, refused, failed
  let fast = false;
  let button = null, note = null;

  function say(text, link) {
    note.textContent = text;
    if (link) {
      const a = document.createElement('a');
      a.href = link.href;
      a.textContent = link.text;
      note.append(' ', a);
    }
  }

  function addControls() {
    button = document.createElement('button');
    button.id = 'submit-run';
    button.hidden = true;
    note = document.createElement('span');
    note.id = 'online-note';
    const hint = document.getElementById('hint');
    controls.insertBefore(button, hint);
    controls.insertBefore(note, hint);
  }

  // Only korvalix-server marks its files so; asking a plain web server for a
  // ticket would only fill its logs. (A small file, through the offline copy.)
  // Asked once, for the hall of fame and the online game alike.
  let served = null;
  function servedByKorvalixServer() {
    served ||= fetch('manifest.webmanifest', { cache: 'no-store' })
      .then(async (answer) => { await answer.arrayBuffer(); return answer.headers.has('X-Korvalix-Hall-Of-Fame'); })
      .catch(() => false);
    return served;
  }

  async function fetchTicket() {
    if (!(await servedByKorvalixServer()) || !navigator.onLine) return;
    const answer = await fetch('/api/tickets', { method: 'POST' });
    if (answer.status !== 201) return;
    ticket = await answer.json();
    state = 'ready';
    const hall = document.createElement('a');
    hall.href = '/hall-of-fame';
    hall.textContent = 'hall of fame';
    controls.insertBefore(hall, document.getElementById('hint'));
  }

  async function fetchReplay() {
    const [run, script] = await Promise.all([fetch(`/api/runs/${encodeURIComponent(replay)}`),
                                             fetch(`/api/runs/${encodeURIComponent(replay)}/script`)]);
    if (!run.ok || !script.ok) throw new Error(`no run ${replay} on this server`);
    const facts = await run.json();
    watched = { script: await script.text(), seed: facts.seed, speed: facts.speed, sound: facts.sound };
    button.hidden = false;
    button.textContent = 'fast-forward';
    button.addEventListener('click', () => {
      fast = !fast;
      button.textContent = fast ? 'normal speed' : 'fast-forward';
    });
    const names = (facts.results[0] || { names: [] }).names.join(' & ');
    say(`watching ${names || 'a run'}`);
  }

  // Before the game starts: the ticket, or the run to watch.
  function setUp() {
    if (!location.protocol.startsWith('http') || !(live || replay)) return;
    addRunDependency('korvalix-online');
    (replay ? fetchReplay() : fetchTicket())
      .catch((error) => console.warn('korvalix: hall of fame:', error.message))
      .finally(() => removeRunDependency('korvalix-online'));
  }

  // The game's parameters this page sets itself; undefined leaves the URL's.
  function parameter(name) {
    if (watched) {
      const values = { script: watched.script, seed: String(watched.seed), speed: String(watched.speed),
                       sound: watched.sound ? '1' : null, drive: null, fast: null };
      if (name in values) return values[name];
    }
    if (ticket && name === 'seed') return String(ticket.seed);
    return undefined;
  }

  async function waitForVerdict(run) {
    for (let i = 0; i < 600; ++i) {
      const answer = await fetch(`/api/runs/${run}`, { cache: 'no-store' });
      if (answer.ok) {
        const status = await answer.json();
        if (status.status === 'verified') {
          state = 'verified';
          const best = Math.max(0, ...status.results.map((result) => result.score));
          say(`verified: ${best} points.`, { href: '/hall-of-fame', text: 'see the hall of fame' });
          return;
        }
        if (status.status === 'refused') {
          state = 'refused';
          say(`refused: ${status.reason}`);
          return;
        }
      }
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    state = 'failed';
    say('no verdict yet; see the hall of fame later.', { href: '/hall-of-fame', text: 'hall of fame' });
  }

  async function submit() {
    if (!lastRun || state !== 'ready') return;
    state = 'sending';
    button.hidden = true;
    say('sending…');
    const run = { ticket: ticket.ticket, script: lastRun.script, sound: lastRun.sound, build: lastRun.build };
    if (lastRun.speed >= 0) run.speed = lastRun.speed;
    try {
      const answer = await fetch('/api/runs', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                               body: JSON.stringify(run) });
      const body = await answer.json();
      if (answer.status !== 202) {
        state = 'failed';
        say(`not sent: ${body.error}`);
        return;
      }
      state = 'queued';
      say('sent; the server is replaying it…');
      await waitForVerdict(body.run);
    } catch (error) {
      state = 'failed';
      say(`not sent: ${error.message}`);
    }
  }

  // The game ended with a score: the run so far can go to the hall of fame,
  // once (a ticket is good for one run).
  function gameEnded(run) {
    if (!ticket || run.score <= 0 || (state !== 'ready')) return;
    lastRun = run;
    button.textContent = `submit to the hall of fame (${run.score})`;
    button.hidden = false;
  }

  addControls();
  button.addEventListener('click', () => { if (!watched) submit(); });

  return {
    setUp, parameter, gameEnded, servedByKorvalixServer,
    pace: () => (fast ? 8 : 1),
    // For the page's tests.
    status: () => ({ state, ticket: ticket && ticket.ticket, watching: watched !== null }),
  };
})();
