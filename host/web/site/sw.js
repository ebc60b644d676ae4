// Keeps the page's files, so that after one visit the page loads and plays
// with the network off. Each folder the site is served from has its own
// cache, named after the folder and after the build's contents: a new
// build fills a new cache and then deletes its own folder's older ones,
// never another folder's. scripts/web.sh fills in the two names below.
//
// The page also registers this script for the folder's address without
// its final slash (the doorway); there it keeps nothing and only sends the
// browser on to the address with the slash.
const kBuild = '@SITE_HASH@';
// Named after their contents: any copy of them, even the HTTP cache's, is
// the right one.
const kHashedFiles = '@HASHED_FILES@'.split(' ');
// The same names in every build: always asked of the server again, so a
// new build is never filled with an old page.
const kPage = './';
const kOtherFiles = [kPage, 'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png'];

const kFolder = new URL('./', self.location.href).href;
const kScope = self.registration.scope;
const kDoorway = kScope + '/' === kFolder;
const kCachePrefix = 'prismatollo ' + kScope + ' ';
const kCache = kCachePrefix + kBuild;

self.addEventListener('install', (event) => {
  if (kDoorway) {
    event.waitUntil(self.skipWaiting());
    return;
  }
  event.waitUntil(caches.open(kCache)
      .then((cache) => Promise.all([
        cache.addAll(kHashedFiles),
        cache.addAll(kOtherFiles.map((name) => new Request(name, {cache: 'no-cache'}))),
        offerDoorway(),
      ]))
      .then(() => self.skipWaiting()));
});

// Tells the open pages to register the doorway when the server lets this
// script answer the folder's address without its slash; on a server that
// does not, the page asks nothing (a refused registration is an error on
// the page's console).
function offerDoorway() {
  const doorway = new URL(kFolder).pathname.slice(0, -1);
  if (doorway === '') return Promise.resolve();
  return fetch(self.location.href, {method: 'HEAD', cache: 'no-store'})
      .then((response) => {
        const allowed = response.headers.get('Service-Worker-Allowed');
        if (allowed === null || !doorway.startsWith(allowed)) return;
        return self.clients.matchAll({includeUncontrolled: true, type: 'window'})
            .then((pages) => pages.forEach((page) => page.postMessage({doorway})));
      })
      .catch(() => {});
}

self.addEventListener('activate', (event) => {
  if (kDoorway) return;
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names
          .filter((name) => name.startsWith(kCachePrefix) && name !== kCache)
          .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The page's own files come from the cache (the address's settings do not
// make another file; the folder and its index.html are the one page);
// anything else goes to the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (kDoorway) {
    if (request.mode === 'navigate' && url.origin + url.pathname === kScope) {
      event.respondWith(Response.redirect(kFolder + url.search, 302));
    }
    return;
  }
  const path = url.origin + url.pathname;
  const key = path === kFolder || path === kFolder + 'index.html' ? kFolder : request;
  event.respondWith(caches.open(kCache)
      .then((cache) => cache.match(key, {ignoreSearch: true}))
      .then((cached) => cached || fetch(request)));
});
