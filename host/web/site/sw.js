// Keeps the page's files, so that after one visit the page loads and plays
// with the network off. The build puts the files' hash into the cache's
// name, so a new build replaces the old files at its first visit.
const kCache = 'prismatollo-@SITE_HASH@';
const kFiles = ['./', 'index.html', 'prismatollo.js', 'prismatollo.wasm', 'manifest.webmanifest',
  'icon.svg', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() =>
    self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('prismatollo-') &&
          name !== kCache).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The page's own files come from the cache (the address's settings do not
// make another file); anything else goes to the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(kCache)
      .then((cache) => cache.match(event.request, {ignoreSearch: true}))
      .then((cached) => cached || fetch(event.request)));
});
