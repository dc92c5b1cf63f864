// The page's service worker: it keeps the whole folder of one build in one cache, so that the
// page reloads and plays without a network once it has loaded.
//
// scripts/build-web puts two constants in front of this file: `build`, the version and a digest
// of every file ("1.0.0-3f9c..."), and `files`, each file's path in the folder and its SHA-256.
// A new build therefore is a new worker (its bytes differ), which fills a cache of its own; the
// pages let it take over once each holds everything it needs in memory, and the new worker
// then deletes the caches of earlier builds. The old page's JavaScript never meets the new
// build's wasm: every file a page reads comes from one cache.
'use strict';

const scope = self.registration.scope;
// Caches of this folder (another copy of the page on the same origin, under another path,
// has caches of its own).
const prefix = `vorn ${new URL(scope).pathname} `;
const cacheName = prefix + build;
const known = new Map(files);

function hex(buffer) {
  return [...new Uint8Array(buffer)].map(b => b.toString(16).padStart(2, '0')).join('');
}

// Every file fetched again from the server (revalidated: a browser's HTTP cache may hold files
// of the build before) and checked against this build's digest: a server caught between two
// builds, half its files replaced, fails the install instead of filling a mixed cache. A failed
// install leaves the cache before in charge and is tried again at the next visit.
async function fill() {
  const cache = await caches.open(cacheName);
  try {
    await Promise.all(files.map(async ([path, digest]) => {
      const address = new URL(path, scope).href;
      const response = await fetch(address, { cache: 'no-cache' });
      if (!response.ok) throw new Error(`${path}: the server answered ${response.status}`);
      const bytes = await response.arrayBuffer();
      if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== digest)
        throw new Error(`${path} on the server is not this build's`);
      await cache.put(address, new Response(bytes, { headers: response.headers }));
    }));
  } catch (error) {
    await caches.delete(cacheName);
    // The pages say why (a worker's own console is out of a viewer's sight).
    for (const client of await self.clients.matchAll({ includeUncontrolled: true }))
      client.postMessage({ notKept: error && error.message ? error.message : String(error) });
    throw error;
  }
}

self.addEventListener('install', event => {
  event.waitUntil(fill());
  // The first build a browser meets has no page of an older one to protect.
  if (!self.registration.active) self.skipWaiting();
});

self.addEventListener('activate', event => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(prefix) && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

// Each page of this folder says so once it holds every file of its own build in memory; the
// new build takes over when all of them have, so that a page still loading (in another tab)
// goes on reading the build it started with. (A worker stopped while it waits forgets who has
// said so: it then takes over at the next page's word after every older page has gone.)
const loaded = new Set();
self.addEventListener('message', event => {
  if (event.data !== 'take-over' || !event.source) return;
  loaded.add(event.source.id);
  event.waitUntil((async () => {
    const pages = (await self.clients.matchAll({ type: 'window', includeUncontrolled: true }))
      .filter(page => page.url.startsWith(scope));
    if (pages.every(page => loaded.has(page.id))) await self.skipWaiting();
  })());
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(scope)) return;
  let path = new URL(request.url).pathname.slice(new URL(scope).pathname.length);
  // The folder's address and any request by address (?frame=, ?timedemo) are index.html.
  if (request.mode === 'navigate' && path === '') path = 'index.html';
  if (!known.has(path)) return;
  const address = new URL(path, scope).href;
  event.respondWith(caches.open(cacheName).then(cache => cache.match(address))
    .then(response => response || fetch(request)));
});
