// The worker that measures a module's songs for dmp (web/dmp/measure.cpp), as natively a
// process of its own does: another instance of dmp's module, whose web_measure is called once
// with the module's bytes. The page ends the worker when it takes too long.

import createDmp from './dmp.js';

// What the module's start-up asks of its process: no environment, no console.
const proc = { env: [], standardOutput: () => {} };

onmessage = async ({ data: { bytes, maxSongs } }) => {
  const m = await createDmp({ proc });
  const at = m._malloc(bytes.length);
  const out = m._malloc(16 * maxSongs);
  m.HEAPU8.set(bytes, at);
  const n = m._web_measure(at, bytes.length, out, maxSongs);
  // Each song as the module keeps it: 16 bytes; none when they could not be measured.
  const songs = n > 0 ? m.HEAPU8.slice(out, out + 16 * n) : new Uint8Array(0);
  postMessage(songs, [songs.buffer]);
};
