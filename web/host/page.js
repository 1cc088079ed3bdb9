// The page: the pack's files into the page's file system, the PC, its sound device, the keys,
// and the first program (galvero in the pack; ?program=NAME runs another of the
// installation's programs there instead). With ?test in its address the page keeps what the
// tests read (window.galvero). docs/web.md says how it runs the programs.

import createPc from './pc.js';
import { MemoryFS } from './files.js';
import { PcHost } from './pc-host.js';
import { Programs } from './programs.js';
import { AudioTap, SoundDevice } from './sound.js';

// Where the page's file system has the pack and the installation's programs.
const PACK = '/pack';
const PROGRAMS = '/bin';
const NAMES = ['galvero', 'vorn', 'doscmd', '2show', 'dmp'];

// How long the full-screen button and the note stay up after the mouse last moved.
const SHOWN_AFTER_MOVE = 2000;

const params = new URLSearchParams(location.search);
const testing = params.has('test');
const message = document.getElementById('message');
const canvas = document.getElementById('screen');

function say(text) {
  message.textContent = text;
  message.hidden = false;
}

// A path of the listing: names joined by '/', none empty, '.' or '..', so that each names
// a place inside the pack.
function packPath(path) {
  const ok = typeof path === 'string' &&
    path.split('/').every((n) => n !== '' && n !== '.' && n !== '..' && !n.includes('\0'));
  if (!ok) throw new Error(`pack.json: ${JSON.stringify(path)} is not a path inside the pack`);
  return path;
}

// The pack as the site lists it (pack.json: its folders, and its files with their sizes and
// whether they are read-only), each file fetched from pack/.
async function loadPack(fs) {
  const listing = await fetch('pack.json').then((r) => {
    if (!r.ok) throw new Error(`pack.json: ${r.status} ${r.statusText}`);
    return r.json();
  });
  if (!Array.isArray(listing?.folders) || !Array.isArray(listing?.files)) {
    throw new Error('pack.json: not a listing of folders and files');
  }
  fs.makeFolder(PACK);
  for (const folder of listing.folders) fs.makeFolder(`${PACK}/${packPath(folder)}`);
  await Promise.all(listing.files.map(async ([path, size, readOnly]) => {
    packPath(path);
    const url = 'pack/' + path.split('/').map(encodeURIComponent).join('/');
    const r = await fetch(url);
    if (!r.ok) throw new Error(`${url}: ${r.status} ${r.statusText}`);
    const data = new Uint8Array(await r.arrayBuffer());
    if (data.length !== size) throw new Error(`${url}: ${data.length} bytes, the listing says ${size}`);
    fs.addFile(`${PACK}/${path}`, data, readOnly);
  }));
}

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen?.().catch(() => {});
}

// What the tests read in test mode (docs/web.md).
function testHooks(page, pc, sound) {
  page.changes = [];
  page.audio = sound.tap = new AudioTap();
  let last = null;
  pc.onDraw = () => {
    page.draws++;
    const hash = pc.m._pc_frame_hash();
    if (hash === last) return;
    last = hash;
    page.changes.push({ t: performance.now(), hash, width: pc.m._pc_frame_width(),
                        height: pc.m._pc_frame_height() });
  };
  // The frame on the canvas at the screen's own size: RGBA bytes, base64.
  page.screen = () => {
    const m = pc.m;
    const width = m._pc_frame_width();
    const height = m._pc_frame_height();
    const xrgb = new Uint32Array(m.HEAPU8.buffer, m._pc_frame_pixels(), width * height);
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < xrgb.length; i++) {
      const p = xrgb[i];
      rgba[4 * i] = p >> 16;
      rgba[4 * i + 1] = (p >> 8) & 0xFF;
      rgba[4 * i + 2] = p & 0xFF;
      rgba[4 * i + 3] = 0xFF;
    }
    let s = '';
    for (let i = 0; i < rgba.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
    }
    return { width, height, hash: m._pc_frame_hash(), rgba: btoa(s) };
  };
}

// The keys of the page: the keyboard's, and on a touch screen the row below the screen; the
// first one (or a click) lets the sound start. The full-screen button and the note show before
// the first key and while the mouse moves.
function wireKeys(pc, sound) {
  const body = document.body;
  const first = () => {
    body.classList.remove('fresh');
    sound.start();
  };
  window.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    first();
    if (event.code === 'F11' && !event.ctrlKey && !event.altKey && !event.shiftKey) {
      toggleFullScreen();
      event.preventDefault();
      return;
    }
    if (pc.key(event)) event.preventDefault();
  });
  window.addEventListener('pointerdown', () => sound.start());
  for (const button of document.querySelectorAll('#keys button[data-code]')) {
    button.addEventListener('click', () => {
      first();
      const { code, key } = button.dataset;
      pc.key({ code, key, shiftKey: false, ctrlKey: false, altKey: false });
      button.blur();  // so that the keyboard's Enter or Space is the program's, not a press
    });
  }
  for (const button of document.querySelectorAll('button.full')) {
    button.addEventListener('click', () => {
      sound.start();
      toggleFullScreen();
      button.blur();
    });
  }
  let moved = null;
  window.addEventListener('mousemove', () => {
    body.classList.add('moving');
    clearTimeout(moved);
    moved = setTimeout(() => body.classList.remove('moving'), SHOWN_AFTER_MOVE);
  });
  document.addEventListener('fullscreenchange', () => {
    body.classList.toggle('full', document.fullscreenElement !== null);
  });
  sound.onStart = () => body.classList.add('sounding');
  sound.start();
}

async function main() {
  const fs = new MemoryFS();
  const [module] = await Promise.all([createPc(), loadPack(fs)]);
  const pc = new PcHost(module, canvas);
  const sound = new SoundDevice(module);
  const programs = new Programs({ fs, pc, sound, names: NAMES, folder: PROGRAMS });
  programs.onCrash = (proc, e) => {
    console.error(`${proc.name}:`, e);
    say(`${proc.name} failed: ${e}`);
  };
  pc.onKeys = () => programs.running()?.keysCame();
  pc.onBreak = () => programs.running()?.break();
  const page = { ended: false, code: null, draws: 0, testing };
  pc.onDraw = () => { page.draws++; };
  if (testing) {
    Object.assign(page, { fs, pc, programs, sound });
    testHooks(page, pc, sound);
  }
  window.galvero = page;
  wireKeys(pc, sound);

  const name = params.get('program') || 'galvero';
  if (!NAMES.includes(name)) throw new Error(`no program ${name}`);
  const env = ['VGATERM=1', `VGATERM_KEY=${pc.consoleKey}`, 'VGATERM_SOUND=page',
               `COMSPEC=${PROGRAMS}/doscmd`, `PWD=${PACK}`];
  const { code } = await programs.run(name, [name], { env, cwd: PACK, root: PACK });
  page.ended = true;
  page.code = code;
  pc.ended();
  say('The pack has ended: reload the page to see it again.');
}

main().catch((e) => {
  console.error(e);
  say(`The pack cannot be shown: ${e.message ?? e}`);
});
