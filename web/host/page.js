// The page: the pack's files into the page's file system, the PC, the keys, and the first
// program (galvero in the pack; ?program=NAME runs another of the installation's programs
// there instead). docs/web.md says how it runs the programs.

import createPc from './pc.js';
import { MemoryFS } from './files.js';
import { PcHost } from './pc-host.js';
import { Programs } from './programs.js';

// Where the page's file system has the pack and the installation's programs.
const PACK = '/pack';
const PROGRAMS = '/bin';
const NAMES = ['galvero', 'vorn', 'doscmd', '2show', 'dmp'];

const message = document.getElementById('message');
const canvas = document.getElementById('screen');

function say(text) {
  message.textContent = text;
  message.hidden = false;
}

// The pack as the site lists it (pack.json: its folders, and its files with their sizes and
// whether they are read-only), each file fetched from pack/.
async function loadPack(fs) {
  const listing = await fetch('pack.json').then((r) => {
    if (!r.ok) throw new Error(`pack.json: ${r.status} ${r.statusText}`);
    return r.json();
  });
  fs.makeFolder(PACK);
  for (const folder of listing.folders) fs.makeFolder(`${PACK}/${folder}`);
  await Promise.all(listing.files.map(async ([path, size, readOnly]) => {
    const url = 'pack/' + path.split('/').map(encodeURIComponent).join('/');
    const r = await fetch(url);
    if (!r.ok) throw new Error(`${url}: ${r.status} ${r.statusText}`);
    const data = new Uint8Array(await r.arrayBuffer());
    if (data.length !== size) throw new Error(`${url}: ${data.length} bytes, the listing says ${size}`);
    fs.addFile(`${PACK}/${path}`, data, readOnly);
  }));
}

async function main() {
  const fs = new MemoryFS();
  const [module] = await Promise.all([createPc(), loadPack(fs)]);
  const pc = new PcHost(module, canvas);
  const programs = new Programs({ fs, pc, names: NAMES, folder: PROGRAMS });
  programs.onCrash = (proc, e) => {
    console.error(`${proc.name}:`, e);
    say(`${proc.name} failed: ${e}`);
  };
  pc.onKeys = () => programs.running()?.keysCame();
  pc.onBreak = () => programs.running()?.break();
  const page = { fs, pc, programs, ended: false, code: null, draws: 0 };
  pc.onDraw = () => { page.draws++; };
  window.galvero = page;

  window.addEventListener('keydown', (event) => {
    if (event.code === 'F11' && !event.ctrlKey && !event.altKey) {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen?.();
      event.preventDefault();
      return;
    }
    if (pc.key(event)) event.preventDefault();
  });

  const name = new URLSearchParams(location.search).get('program') || 'galvero';
  if (!NAMES.includes(name)) throw new Error(`no program ${name}`);
  const env = ['VGATERM=1', `VGATERM_KEY=${pc.consoleKey}`, `COMSPEC=${PROGRAMS}/doscmd`, `PWD=${PACK}`];
  const { code } = await programs.run(name, [name], { env, cwd: PACK, root: PACK });
  page.ended = true;
  page.code = code;
  pc.ended();
}

main().catch((e) => {
  console.error(e);
  say(`The pack cannot be shown: ${e.message ?? e}`);
});
