'use strict';
// The offline copy: the whole site is kept in one cache when the page is
// first loaded. Online, every request goes to the server first (so a new
// build is picked up at once) and refreshes the copy; offline the copy answers.
const cacheName = 'korvalix';
const site = [
  './', 'index.html', 'online.js', 'netplay.js', 'page.js', 'layout.js', 'touch.js', 'typing.js', 'drive.js', 'style.css', 'korvalix.js', 'korvalix.wasm', 'korvalix.data',
  'manifest.webmanifest', 'korvalix-32.png', 'korvalix-64.png', 'korvalix-128.png', 'korvalix-256.png',
  'licenses.html', 'adplug-COPYING.txt',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(site)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) return;
  // The hall of fame's answers change from one moment to the next: never from the copy.
  if (url.pathname.startsWith('/api/') || url.pathname === '/hall-of-fame') return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          caches.open(cacheName).then((cache) => cache.put(request, copy));
        }
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: true })));
});
