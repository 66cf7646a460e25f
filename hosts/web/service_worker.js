// The page's service worker: the build's files kept in one cache named by
// the build, so that the game starts with no network. A new build is fetched
// whole into its own cache while the old one still serves open pages; it
// takes over once no page of the old build is open, and the old cache goes.
'use strict';
const BUILD = '@BUILD@';
const CACHE = 'zabro-' + BUILD;
const FILES = [
  './',
@FILES@];

self.addEventListener('install', (event) => {
  // Past the browser's own cache: the files of this build, all or none.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((file) => new Request(file, {cache: 'reload'})))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('zabro-') && name !== CACHE)
                                      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  // The page's address may carry settings (?seed=5): the page is the same.
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, {ignoreSearch: request.mode === 'navigate'}))
    .then((kept) => kept || fetch(request)));
});
