// Starting and waiting for programs, as DOS does: each program is a WebAssembly module of its
// own (galvero.js and galvero.wasm, ...), compiled once and instantiated afresh for every run,
// so every start has fresh globals. A program that starts another is suspended (its stack
// unwound by Asyncify) until the child ends, and then gets the child's exit code and the
// directory it handed back. The program running now is the top of the stack: the keys and
// Ctrl-Break are its, as vgaterm's pty gives them to its foreground program.
//
// A Process is what a program's calls into the page reach (platform/web/*.cpp): the page's
// file system with its own current directory, pack root and open files, the console, the
// keyboard, the programs it starts.

import { E, File, Folder } from './files.js';

// Descriptors start above the standard ones, as a process's do.
const FIRST_FD = 3;
const MAX_FILES = 64;

function isExit(e) {
  return e !== null && typeof e === 'object' && e.name === 'ExitStatus';
}

class Process {
  constructor(host, name, { env, cwd, root }) {
    this.host = host;
    this.name = name;
    this.id = host.nextId++;
    this.env = env;
    this.cwd = cwd;
    this.root = root;
    this.programs = host.folder;
    this.files = new Map();
    this.breakPending = false;
    this.quietStderr = false;
    this.handedBack = '';
    this.myHandBack = null;
    this.module = null;
    this.keyWait = null;
    this.measure = null;
    this.ended = false;
  }

  // ---- Memory of the program's module ----

  // `s` as UTF-8 in memory the program frees.
  stringOut(s) {
    return this.module.allocateUTF8(s);
  }

  // The strings at `ptr`, each ended by a 0 byte.
  strings(ptr, bytes) {
    const all = new TextDecoder().decode(this.module.HEAPU8.subarray(ptr, ptr + bytes));
    const parts = all.split('\0');
    parts.pop();
    return parts;
  }

  // Takes up a program's wait with `value`: always from a task of its own, never from inside
  // the page's code that ended the wait. The program runs until its next wait or its end.
  resume(wakeUp, value) {
    queueMicrotask(() => {
      if (this.ended) return;
      try {
        wakeUp(value);
      } catch (e) {
        if (!isExit(e)) this.host.crashed(this, e);
      }
    });
  }

  // ---- Files ----

  node(path) {
    return this.host.fs.kind(path);
  }

  list(path, bytesOut) {
    const names = this.host.fs.list(path);
    if (names === null) return 0;
    const all = names.map((n) => `${n}\0`).join('');
    this.module.HEAP32[bytesOut >> 2] = new TextEncoder().encode(all).length;
    return this.stringOut(all);
  }

  open(path, writing, create) {
    if (this.files.size >= MAX_FILES) return -E.MFILE;
    const fs = this.host.fs;
    const node = writing ? fs.open(path, create !== 0) : fs.find(path);
    if (node === null) return -E.NOENT;
    if (typeof node === 'number') return -node;
    let fd = FIRST_FD;
    while (this.files.has(fd)) fd++;
    this.files.set(fd, { node, pos: 0, writing: writing !== 0 });
    return fd;
  }

  read(fd, ptr, n) {
    const f = this.files.get(fd);
    if (f === undefined) return -E.BADF;
    if (f.node instanceof Folder) return -E.ISDIR;
    const got = Math.max(0, Math.min(n, f.node.size - f.pos));
    this.module.HEAPU8.set(f.node.data.subarray(f.pos, f.pos + got), ptr);
    f.pos += got;
    return got;
  }

  write(fd, ptr, n) {
    const f = this.files.get(fd);
    if (f === undefined || !f.writing || !(f.node instanceof File)) return -E.BADF;
    const node = f.node;
    node.reserve(f.pos + n);
    node.data.set(this.module.HEAPU8.subarray(ptr, ptr + n), f.pos);
    f.pos += n;
    node.size = Math.max(node.size, f.pos);
    return n;
  }

  close(fd) {
    return this.files.delete(fd) ? 0 : -E.BADF;
  }

  remove(path) {
    return -this.host.fs.remove(path);
  }

  rename(path, name) {
    return -this.host.fs.rename(path, name);
  }

  // ---- The console and the keyboard ----

  consoleWrite(bytes, wakeUp) {
    this.host.pc.write(bytes, () => this.resume(wakeUp, 0), () => wakeUp(0));
  }

  // The C library's standard output and standard error: to the console, without waiting.
  standardOutput(fd, bytes) {
    if (fd === 2 && this.quietStderr) return;
    this.host.pc.write(bytes, () => {}, () => {});
  }

  // Ends a wait for the keyboard: 0 a key, 1 the time is out, 2 Ctrl-Break.
  waitKeyboard(ms, wakeUp) {
    const now = this.keyState();
    if (now !== null || ms === 0) {
      wakeUp(now === null ? 1 : now);
      return;
    }
    const wait = { wakeUp, timer: null };
    if (ms > 0) wait.timer = setTimeout(() => this.endKeyWait(1), ms);
    this.keyWait = wait;
  }

  keyState() {
    if (this.breakPending) return 2;
    return this.host.pc.inputSize() > 0 ? 0 : null;
  }

  // Keys (or console replies) came, or Ctrl-Break: a wait for them ends.
  keysCame() {
    const now = this.keyState();
    if (now !== null) this.endKeyWait(now);
  }

  endKeyWait(value) {
    const wait = this.keyWait;
    if (wait === null) return;
    this.keyWait = null;
    clearTimeout(wait.timer);
    this.resume(wait.wakeUp, value);
  }

  readKeyboard(ptr, n) {
    const bytes = this.host.pc.readInput(n);
    this.module.HEAPU8.set(bytes, ptr);
    return bytes.length;
  }

  drainKeyboard() {
    this.host.pc.clearInput();
  }

  break() {
    this.breakPending = true;
    this.keysCame();
  }

  // ---- The sound device (platform/web/sound.cpp) ----

  soundOpen() {
    return this.host.sound.open();
  }

  soundWrite(stream, bytes, wakeUp) {
    let waiting = false;
    this.host.sound.write(stream, bytes, (value) => {
      if (waiting) this.resume(wakeUp, value);
      else wakeUp(value);
    });
    waiting = true;
  }

  soundDrop() {
    this.host.sound.drop();
  }

  soundEnd(stream) {
    this.host.sound.end(stream);
  }

  // ---- dmp's songs, measured in a worker (web/dmp/measure.cpp) ----

  measureStart(bytes, seconds) {
    this.measureStop();
    const worker = new Worker('measure-worker.js', { type: 'module' });
    const measure = { worker, songs: null, waiting: null, timer: null };
    const done = (songs) => {
      if (measure.songs !== null) return;
      measure.songs = songs;
      clearTimeout(measure.timer);
      worker.terminate();
      const waiting = measure.waiting;
      measure.waiting = null;
      if (waiting !== null) this.resume(waiting, songs);
    };
    worker.onmessage = ({ data }) => done(data);
    worker.onerror = () => done(new Uint8Array(0));
    // Given up past its time, as natively past its processor time.
    measure.timer = setTimeout(() => done(new Uint8Array(0)), seconds * 1000);
    worker.postMessage({ bytes, maxSongs: 256 }, [bytes.buffer]);
    this.measure = measure;
  }

  // `done(songs)`: the songs' bytes once measured (empty when it failed), null while it goes on;
  // with `wait`, once it has ended.
  measurePoll(wait, done) {
    const measure = this.measure;
    if (measure === null) {
      done(new Uint8Array(0));
    } else if (measure.songs !== null || !wait) {
      done(measure.songs);
    } else {
      measure.waiting = done;
    }
  }

  measureStop() {
    if (!this.measure) return;
    clearTimeout(this.measure.timer);
    this.measure.worker.terminate();
    this.measure = null;
  }

  sleep(ms, wakeUp) {
    setTimeout(() => this.resume(wakeUp), ms);
  }

  // ---- Programs ----

  // Runs the installation's program at `path`; its exit ends the wait with 0, and its handed
  // back directory is kept for web_handed_back. -E.NOENT when there is no such program.
  run(path, args, env, here, wakeUp) {
    const node = this.host.fs.find(path);
    const known = node !== null && node.name !== undefined && this.host.knows(node.name);
    if (!known) {
      wakeUp(-E.NOENT);
      return;
    }
    this.handedBack = '';
    const child = { env: env.filter((e) => !e.startsWith('PWD=')).concat([`PWD=${here}`]),
                    cwd: this.cwd, root: this.root };
    this.host.run(node.name, args, child).then(({ handedBack }) => {
      this.handedBack = handedBack;
      this.resume(wakeUp, 0);
    });
  }

  // The directory this program hands back at its end (doscmd's atexit).
  handBack(dir) {
    this.myHandBack = dir;
  }
}

export class Programs {
  // `names`: the installation's programs (a module each); `folder`: where the page's file
  // system has them.
  constructor({ fs, pc, sound, names, folder }) {
    this.fs = fs;
    this.pc = pc;
    this.sound = sound;
    this.names = names;
    this.folder = folder;
    this.nextId = 1;
    this.loaded = new Map();
    this.stack = [];
    this.onCrash = (proc, e) => console.error(`${proc.name}:`, e);
    for (const name of names) fs.addProgram(`${folder}/${name}`, name);
  }

  knows(name) {
    return this.names.includes(name);
  }

  // The program's factory and its compiled code, fetched once.
  load(name) {
    if (!this.loaded.has(name)) {
      const factory = import(`./${name}.js`).then((m) => m.default);
      const code = fetch(`${name}.wasm`).then((r) => {
        if (!r.ok) throw new Error(`${name}.wasm: ${r.status} ${r.statusText}`);
        return WebAssembly.compileStreaming(r);
      });
      this.loaded.set(name, Promise.all([factory, code]));
    }
    return this.loaded.get(name);
  }

  // The program running now, which the keys and Ctrl-Break are for.
  running() {
    return this.stack.length > 0 ? this.stack[this.stack.length - 1] : null;
  }

  // Runs `name` with `args` (its argv) and waits for its end: { code, handedBack }.
  async run(name, args, { env, cwd, root }) {
    const [factory, code] = await this.load(name);
    const proc = new Process(this, name, { env, cwd, root });
    return new Promise((resolve) => {
      const finish = (status) => {
        if (proc.ended) return;
        proc.ended = true;
        clearTimeout(proc.keyWait?.timer);
        proc.measureStop();
        this.stack.splice(this.stack.indexOf(proc), 1);
        resolve({ code: status, handedBack: proc.myHandBack ?? '' });
      };
      proc.finish = finish;
      factory({
        proc,
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(code, imports).then((instance) => receive(instance));
          return {};
        },
        quit: (status, toThrow) => {
          finish(status);
          throw toThrow;
        },
        onAbort: (what) => {
          this.onCrash(proc, what);
          finish(255);
        },
      }).then((m) => {
        proc.module = m;
        this.stack.push(proc);
        try {
          m.start(args);
        } catch (e) {
          if (!isExit(e)) this.crashed(proc, e);
        }
      });
    });
  }

  crashed(proc, e) {
    this.onCrash(proc, e);
    proc.finish(255);
  }
}
