// The page's sound device: what vgaterm's sound card does (docs/sound.md), with Web Audio for
// speakers. One stream plays at a time; its bytes are read by the PC's own stream parser
// (pc.wasm), its frames queued and handed to Web Audio in blocks shortly before they are heard.
// A writer waits while a tenth of a second is queued and not yet handed on, and goes on as the
// sound is played. Until the browser lets the page play (its first key or click), the sound
// goes at the same pace unheard.

// How long before it is heard Web Audio gets a block, and the block's length.
const LEAD = 0.06;
const BLOCK = 0.02;
// Web Audio is suspended after this long with nothing to play (a running context costs a
// core's percent doing nothing), and resumed for the next stream.
const REST_AFTER = 2000;
// How long a stream waits for Web Audio to wake before it goes on unheard.
const WAKE_WAIT = 500;

export class SoundDevice {
  constructor(module) {
    this.m = module;
    this.context = null;
    this.stream = 0;        // the current stream's number; 0 for none
    this.streams = 0;
    this.rate = 0;
    this.channels = 0;
    this.queue = [];        // Int16Arrays of whole frames not yet handed on
    this.queued = 0;        // their frames
    this.ending = false;    // the stream's writer is done: what is queued plays to its end
    this.writers = [];
    this.until = 0;         // when what was handed on ends, on the device's clock
    this.wasHeard = false;
    this.sources = [];
    this.timer = null;
    this.resting = null;    // the timer that suspends Web Audio
    this.allowed = false;   // the browser has let the page play: suspended, it is resting
    this.waking = null;     // since when a stream waits for Web Audio to wake
    this.onStart = () => {};
    this.tap = null;        // the test mode's record of what Web Audio got
  }

  // The browser lets the page play from a key or a click on (some from the start).
  start() {
    if (this.context === null) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      this.context = new Context();
      this.context.onstatechange = () => {
        if (!this.heard()) return;
        this.allowed = true;
        this.waking = null;
        this.onStart();
        this.play();
        this.rest();
      };
    }
    if (!this.allowed && this.context.state === 'suspended') this.context.resume().catch(() => {});
    if (this.heard()) {
      this.allowed = true;
      this.onStart();
      this.rest();
    }
  }

  // Nothing to play: Web Audio rests a while later. Something to play: it wakes.
  rest() {
    if (this.resting !== null || !this.heard() || !this.idle()) return;
    this.resting = setTimeout(() => {
      this.resting = null;
      if (this.idle()) this.context.suspend().catch(() => {});
    }, REST_AFTER);
  }

  idle() {
    return this.queued === 0 && this.sources.length === 0 && (this.stream === 0 || this.ending);
  }

  wake() {
    clearTimeout(this.resting);
    this.resting = null;
    if (this.allowed && !this.heard()) this.context.resume().catch(() => {});
  }

  heard() {
    return this.context !== null && this.context.state === 'running';
  }

  // The device's clock in seconds: Web Audio's while it plays, the page's before.
  now() {
    return this.heard() ? this.context.currentTime : performance.now() / 1000;
  }

  // ---- A program's stream (platform/web/sound.cpp) ----

  open() {
    this.drop();
    this.wake();
    this.waking = null;
    this.stream = ++this.streams;
    this.m._pc_sound_start();
    this.rate = 0;
    this.channels = 0;
    this.ending = false;
    return this.stream;
  }

  // The stream's bytes: `done(0)` once taken (at once, or when there is room), `done(-1)`
  // when the stream is not the device's.
  write(stream, bytes, done) {
    if (stream !== this.stream) {
      done(-1);
      return;
    }
    const m = this.m;
    m.HEAPU8.set(bytes, m._pc_sound_space(bytes.length));
    const n = m._pc_sound_feed(bytes.length);
    if (n < 0) {
      this.drop();
      done(-1);
      return;
    }
    this.rate = m._pc_sound_rate();
    this.channels = m._pc_sound_channels();
    if (n > 0) {
      const samples = new Int16Array(m.HEAP16.buffer, m._pc_sound_samples(), n).slice();
      this.queue.push(samples);
      this.queued += n / this.channels;
    }
    this.play();
    if (this.stream !== stream) done(-1);
    else if (this.queued < this.rate / 10) done(0);
    else this.writers.push({ stream, done });
  }

  // The stream's end: what is queued plays out.
  end(stream) {
    if (stream !== this.stream) return;
    this.ending = true;
    if (this.queued === 0) this.rest();
  }

  // The sound stops at once: the stream goes with what is queued and what Web Audio holds.
  drop() {
    this.stream = 0;
    this.queue = [];
    this.queued = 0;
    for (const s of this.sources) {
      try {
        s.stop();
      } catch (e) {
        // already ended
      }
    }
    this.sources = [];
    this.until = 0;
    const writers = this.writers;
    this.writers = [];
    for (const w of writers) w.done(-1);
    this.rest();
  }

  // Hands on the blocks due within the lead, and sets the next turn. While Web Audio wakes
  // from its rest the queue waits for it.
  play() {
    clearTimeout(this.timer);
    this.timer = null;
    if (this.allowed && !this.heard() && this.queued > 0) {
      if (this.waking === null) {
        this.waking = performance.now();
        this.wake();
      }
      if (performance.now() - this.waking < WAKE_WAIT) {
        this.timer = setTimeout(() => this.play(), 10);
        return;
      }
    }
    // Dry, or the clock changed to Web Audio's: heard from now.
    const heard = this.heard();
    if (heard !== this.wasHeard) this.until = 0;
    this.wasHeard = heard;
    const now = this.now();
    if (this.until < now) this.until = now;
    const per = Math.max(1, Math.round(this.rate * BLOCK));
    while (this.queued > 0 && this.until - now < LEAD) {
      const frames = Math.min(per, this.queued);
      this.handOn(this.take(frames), frames);
    }
    while (this.writers.length > 0 && this.queued < this.rate / 10) {
      const w = this.writers.shift();
      w.done(w.stream === this.stream ? 0 : -1);
    }
    if (this.queued > 0) {
      this.timer = setTimeout(() => this.play(), Math.max(1, (this.until - now - LEAD) * 1000));
    } else if (this.stream === 0 || this.ending) {
      this.rest();
    }
  }

  // The queue's first `frames` frames, as one array.
  take(frames) {
    const out = new Int16Array(frames * this.channels);
    let at = 0;
    while (at < out.length) {
      const first = this.queue[0];
      const n = Math.min(first.length, out.length - at);
      out.set(first.subarray(0, n), at);
      at += n;
      if (n === first.length) this.queue.shift();
      else this.queue[0] = first.subarray(n);
    }
    this.queued -= frames;
    return out;
  }

  handOn(samples, frames) {
    const when = this.until;
    this.until += frames / this.rate;
    if (!this.heard()) return;
    const ctx = this.context;
    const buffer = ctx.createBuffer(this.channels, frames, this.rate);
    for (let c = 0; c < this.channels; c++) {
      const data = buffer.getChannelData(c);
      for (let i = 0; i < frames; i++) data[i] = samples[i * this.channels + c] / 32768;
    }
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    source.onended = () => {
      const i = this.sources.indexOf(source);
      if (i >= 0) this.sources.splice(i, 1);
      this.rest();
    };
    source.start(when);
    this.sources.push(source);
    this.tap?.take(samples, this.rate, this.channels);
  }
}

// The test mode's tap: every sample handed to Web Audio, in order, with its format.
export class AudioTap {
  constructor() {
    this.chunks = [];
    this.frames = 0;
    this.rate = 0;
    this.channels = 0;
  }

  take(samples, rate, channels) {
    this.rate = rate;
    this.channels = channels;
    this.chunks.push(samples);
    this.frames += samples.length / channels;
  }

  // Everything so far as 16-bit little-endian PCM, base64; emptied with `clear`.
  base64(clear = false) {
    const total = this.chunks.reduce((n, c) => n + c.length, 0);
    const all = new Int16Array(total);
    let at = 0;
    for (const c of this.chunks) {
      all.set(c, at);
      at += c.length;
    }
    if (clear) this.clear();
    const bytes = new Uint8Array(all.buffer);
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  }

  clear() {
    this.chunks = [];
    this.frames = 0;
  }
}
