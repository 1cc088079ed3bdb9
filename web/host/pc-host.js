// The page's host of the PC (pc.js and pc.wasm: vgaterm's adapter and runtime, web/pc/pc.cpp).
// It does what vgaterm's session does over its pty: the programs' console bytes go to the
// link, paced to the 70 Hz refreshes (a writer waits while more than a pty's worth is ahead of
// what the PC has taken); the key events go through the one key table into the backlog the
// programs read; Ctrl-Break goes to the program running now. It shows the latest screen on
// the canvas at the display's rate, and draws nothing while nothing changes.

// How far the programs may write ahead of the console driver, as a pty holds.
const AHEAD = 4096;

export class PcHost {
  constructor(module, canvas) {
    this.m = module;
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.queue = [];
    this.queued = 0;
    this.writers = [];
    this.releaseTimer = null;
    this.drawRequested = false;
    this.dueTimer = null;
    this.width = 0;
    this.height = 0;
    this.onKeys = () => {};
    this.onBreak = () => {};
    this.onDraw = () => {};
    const key = new Uint8Array(8);
    crypto.getRandomValues(key);
    this.consoleKey = [...key].map((b) => b.toString(16).padStart(2, '0')).join('');
    this.withString(this.consoleKey, (ptr) => this.m._pc_start(ptr));
    new ResizeObserver(() => this.requestDraw()).observe(canvas);
    window.addEventListener('resize', () => this.requestDraw());
    this.requestDraw();
  }

  withString(s, use) {
    const ptr = this.m.allocateUTF8(s);
    try {
      return use(ptr);
    } finally {
      this.m._free(ptr);
    }
  }

  // ---- The programs' output ----

  // Takes `bytes` from the program running; `now()` when there is room for more at once,
  // `later()` once there is.
  write(bytes, later, now) {
    if (bytes.length > 0) {
      this.queue.push(bytes);
      this.queued += bytes.length;
    }
    this.pump();
    if (this.queued <= AHEAD) {
      now();
    } else {
      this.writers.push(later);
    }
  }

  // What vgaterm's session does when woken: what is held goes on once its refresh has come,
  // and what is pending is interpreted until the next refresh point.
  pump() {
    const m = this.m;
    m._pc_tick();
    let changed = false;
    while (!m._pc_held()) {
      if (m._pc_pending()) {
        m._pc_interpret();
        changed = true;
        continue;
      }
      if (this.queued === 0) break;
      const space = m._pc_space();
      const room = m._pc_space_size();
      let n = 0;
      while (n < room && this.queue.length > 0) {
        const first = this.queue[0];
        const take = Math.min(room - n, first.length);
        m.HEAPU8.set(first.subarray(0, take), space + n);
        n += take;
        if (take === first.length) this.queue.shift();
        else this.queue[0] = first.subarray(take);
      }
      this.queued -= n;
      m._pc_received(n);
    }
    if (m._pc_held() && this.releaseTimer === null) {
      this.releaseTimer = setTimeout(() => {
        this.releaseTimer = null;
        this.pump();
      }, Math.max(0, m._pc_release_in()));
    }
    while (this.queued <= AHEAD && this.writers.length > 0) this.writers.shift()();
    // The console's replies are input too.
    if (m._pc_input_size() > 0) this.onKeys();
    if (changed) this.requestDraw();
  }

  // The first program has ended: nothing more is for it.
  ended() {
    this.m._pc_ended();
    this.requestDraw();
  }

  // ---- Keys ----

  // A key event: true when it gave the PC a key (the browser's own action is then not wanted).
  key(event) {
    let mods = 0;
    const altGraph = event.getModifierState?.('AltGraph');
    if (event.shiftKey) mods |= 1;
    if (event.ctrlKey && !altGraph) mods |= 2;
    if (event.altKey && !altGraph) mods |= 4;
    const numLock = event.getModifierState?.('NumLock') ?? true;
    const r = this.withString(event.code || '', (code) => this.withString(event.key || '',
        (key) => this.m._pc_key(code, key, mods, numLock ? 1 : 0)));
    if (r === 2) this.onBreak();
    if (r !== 0) this.onKeys();
    return r !== 0;
  }

  inputSize() {
    return this.m._pc_input_size();
  }

  // Up to `n` bytes from the backlog's front.
  readInput(n) {
    const m = this.m;
    const size = m._malloc(4);
    const front = m._pc_input_front(size);
    const got = Math.min(n, m.HEAP32[size >> 2]);
    m._free(size);
    const bytes = m.HEAPU8.slice(front, front + got);
    m._pc_input_taken(got);
    return bytes;
  }

  clearInput() {
    this.m._pc_input_clear();
  }

  // ---- The screen ----

  requestDraw() {
    if (this.drawRequested) return;
    this.drawRequested = true;
    requestAnimationFrame(() => this.draw());
  }

  draw() {
    this.drawRequested = false;
    const m = this.m;
    const ratio = window.devicePixelRatio || 1;
    const rect = this.canvas.getBoundingClientRect();
    const width = Math.max(1, Math.round(rect.width * ratio));
    const height = Math.max(1, Math.round(rect.height * ratio));
    if (width !== this.width || height !== this.height) {
      this.width = this.canvas.width = width;
      this.height = this.canvas.height = height;
      m._pc_resize(width, height);
    }
    if (m._pc_draw()) {
      const pixels = new Uint8ClampedArray(m.HEAPU8.buffer, m._pc_pixels(), width * height * 4);
      const image = new ImageData(pixels, width, height);
      this.context.putImageData(image, 0, 0, m._pc_dirty(0), m._pc_dirty(1), m._pc_dirty(2),
                                m._pc_dirty(3));
      this.onDraw();
    }
    clearTimeout(this.dueTimer);
    const next = m._pc_next_due();
    if (next < 3600e3) this.dueTimer = setTimeout(() => this.requestDraw(), Math.max(0, next));
  }
}
