'use strict';
// The player's drive: the files under /saved, kept in the browser's
// IndexedDB. One tab at a time owns it (a Web Lock): a second tab waits, says
// that the game is open in another tab and offers to take the drive over,
// which stops the first. Saving never puts back a file that another tab has
// rewritten since this one read it: each file is written only if the stored
// copy is still the one this tab last read or wrote, checked and written in
// one IndexedDB transaction.
const KorvalixDrive = (() => {
  const mountPoint = '/saved';
  const lockName = 'korvalix-drive';
  const known = new Map();  // path -> the stored copy's time, as this tab last saw it
  let mount = null;
  let owned = false;
  let saving = false, saveAgain = false;
  let events = null;  // { waiting(takeOver), granted(), lost(), refused(paths) }

  const time = (entry) => entry.timestamp.getTime();

  function localSet(callback) {
    IDBFS.getLocalSet(mount, (error, set) => callback(error, set && set.entries));
  }

  // After loading, every local file is the stored copy.
  function rememberStored(callback) {
    localSet((error, entries) => {
      if (!error) for (const [path, entry] of Object.entries(entries)) known.set(path, time(entry));
      callback(error);
    });
  }

  // Writes what this tab changed, file by file, each only over the copy it knew.
  function save() {
    if (!mount || !owned) return;
    if (saving) { saveAgain = true; return; }
    saving = true;
    const done = (error) => {
      saving = false;
      if (error) console.warn('korvalix: the drive could not be saved', error);
      if (saveAgain) { saveAgain = false; save(); }
    };
    localSet((error, local) => {
      if (error) return done(error);
      const changed = Object.keys(local).filter((path) => known.get(path) !== time(local[path])).sort();
      const gone = [...known.keys()].filter((path) => !(path in local)).sort().reverse();
      if (!changed.length && !gone.length) return done(null);
      IDBFS.getDB(mount.mountpoint, (error, db) => {
        if (error) return done(error);
        const transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        const store = transaction.objectStore(IDBFS.DB_STORE_NAME);
        const refused = [];
        const written = new Map();
        const stillKnown = (path, stored) => (stored ? time(stored) : undefined) === known.get(path);
        for (const path of changed) {
          store.get(path).onsuccess = (event) => {
            const stored = event.target.result;
            let folder;
            try { folder = FS.isDir(FS.stat(path).mode); } catch { return; }  // gone meanwhile: the next save sees it
            // A folder only needs to exist; a file only replaces the copy this tab knew.
            if (folder ? stored : !stillKnown(path, stored)) {
              if (!folder) refused.push(path);
              else written.set(path, time(stored));
              return;
            }
            IDBFS.loadLocalEntry(path, (error, entry) => {
              if (error) return;
              store.put(entry, path);
              written.set(path, time(entry));
            });
          };
        }
        for (const path of gone) {
          store.get(path).onsuccess = (event) => {
            const stored = event.target.result;
            if (stored && !stillKnown(path, stored)) { refused.push(path); return; }
            store.delete(path);
            written.set(path, undefined);
          };
        }
        transaction.oncomplete = () => {
          for (const [path, stamp] of written) if (stamp === undefined) known.delete(path); else known.set(path, stamp);
          if (refused.length) events.refused(refused.map((path) => path.slice(mountPoint.length + 1)));
          done(null);
        };
        transaction.onerror = (event) => { event.preventDefault(); done(transaction.error); };
      });
    });
  }

  function load() {
    FS.syncfs(true, (error) => {
      if (error) console.warn('korvalix: the saved drive could not be read', error);
      rememberStored(() => removeRunDependency('korvalix-drive'));
    });
  }

  // The database holds the saved folder's files by path. An entry whose
  // path leads anywhere else (a damaged or foreign database) is never
  // loaded: it would be written over the installed game's files.
  function keepSavedEntriesInside() {
    const inSavedFolder = (path) => path === mountPoint ||
      (path.startsWith(`${mountPoint}/`) && path.split('/').slice(2).every((part) => part !== '' && part !== '.' && part !== '..'));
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

  function open() {
    keepSavedEntriesInside();
    FS.mount(IDBFS, {}, mountPoint);
    mount = FS.lookupPath(mountPoint).node.mount;
    if (localStorage.getItem('korvalix-reset')) {
      localStorage.removeItem('korvalix-reset');
      const request = indexedDB.deleteDatabase(mountPoint);
      request.onsuccess = request.onerror = request.onblocked = load;
    } else {
      load();
    }
  }

  // The drive is this tab's until the tab closes or another takes it over.
  function hold(options, signal) {
    return navigator.locks.request(lockName, { ...options, signal }, () => {
      owned = true;
      events.granted();
      open();
      return new Promise(() => {});
    }).catch((error) => {
      if (error.name !== 'AbortError' || !owned) return;
      // Taken over by another tab: nothing more is written from here.
      owned = false;
      IDBFS.dbs[mountPoint]?.close();
      delete IDBFS.dbs[mountPoint];
      events.lost();
    });
  }

  // Run before the game starts (its preRun): the drive, as soon as this tab owns it.
  function setUp(handlers) {
    events = handlers;
    addRunDependency('korvalix-drive');
    // Every rewrite of a saved file ends with its rename into place; the
    // pointer file is also deleted.
    const rename = FS.rename, unlink = FS.unlink;
    FS.rename = function (from, to) {
      rename.call(FS, from, to);
      if (to.startsWith(`${mountPoint}/`)) save();
    };
    FS.unlink = function (path) {
      unlink.call(FS, path);
      if (String(path).startsWith(`${mountPoint}/`)) save();
    };
    if (!navigator.locks) {
      // No locks in this browser: saving still never replaces a newer file.
      owned = true;
      open();
      return;
    }
    const queued = new AbortController();
    hold({}, queued.signal).catch(() => {});
    setTimeout(() => {
      if (owned) return;
      events.waiting(() => {
        queued.abort();
        hold({ steal: true });
      });
    }, 400);
  }

  return { setUp, save, owned: () => owned };
})();
