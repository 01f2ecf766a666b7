/**
 * The interface sounds, each a few synthesised voices: bells (a sine with a
 * bright overtone), noise sweeps through a gliding band-pass, and three voices
 * of their own. Times are seconds from the sound's start.
 */

export type SoundName =
  | 'click'
  | 'tab'
  | 'nav'
  | 'toggle'
  | 'sheetOpen'
  | 'sheetClose'
  | 'launch'
  | 'installed'
  | 'success'
  | 'error';

type Voice =
  | { kind: 'bell'; f: number; t: number; d: number; p: number; r?: number }
  | { kind: 'sweep'; t: number; d: number; f0: number; f1: number; p: number }
  | { kind: 'tick' }
  | { kind: 'pad' }
  | { kind: 'drop' };

const bell = (f: number, t: number, d: number, p: number, r?: number): Voice =>
  r === undefined ? { kind: 'bell', f, t, d, p } : { kind: 'bell', f, t, d, p, r };
const sweep = (t: number, d: number, f0: number, f1: number, p: number): Voice => ({ kind: 'sweep', t, d, f0, f1, p });

const INSTALLED = [bell(659.25, 0, 0.5, 0.06), bell(987.77, 0.09, 0.65, 0.065)];

export const SOUNDS: Record<SoundName, readonly Voice[]> = {
  click: [{ kind: 'tick' }, bell(1760, 0, 0.05, 0.035, 2.1)],
  tab: [bell(988, 0, 0.09, 0.05, 2)],
  nav: [sweep(0, 0.16, 900, 2600, 0.035), bell(784, 0.03, 0.12, 0.035, 2)],
  toggle: [bell(1318.5, 0, 0.06, 0.05, 1.5), bell(1760, 0.035, 0.08, 0.04, 1.5)],
  sheetOpen: [sweep(0, 0.22, 600, 2400, 0.04), bell(659.25, 0.05, 0.18, 0.03, 2)],
  sheetClose: [sweep(0, 0.16, 2000, 700, 0.03)],
  launch: [
    { kind: 'pad' },
    ...[523.25, 659.25, 783.99, 1046.5].map((f, k) => bell(f, 0.12 + k * 0.075, 0.5, 0.045)),
    sweep(0, 0.6, 400, 3000, 0.02),
  ],
  installed: INSTALLED,
  success: [...INSTALLED, bell(1318.5, 0.18, 0.7, 0.045)],
  error: [{ kind: 'drop' }, bell(196, 0.12, 0.3, 0.04, 1.5)],
};

const SILENT = 0.0001;

/** What building a sound made: the sources to wait for and every node to disconnect. */
export interface Built {
  sources: AudioScheduledSourceNode[];
  nodes: AudioNode[];
}

interface Builder {
  ctx: BaseAudioContext;
  out: AudioNode;
  noise: AudioBuffer;
  start: number;
  built: Built;
}

function node<T extends AudioNode>(b: Builder, made: T): T {
  b.built.nodes.push(made);
  return made;
}

function source<T extends AudioScheduledSourceNode>(b: Builder, made: T, at: number, stop: number): T {
  node(b, made);
  made.start(at);
  b.built.sources.push(made);
  made.stop(stop);
  return made;
}

/** A gain that rises from silence to `peak` in `rise` seconds and dies away exponentially by `end`. */
function envelope(b: Builder, at: number, rise: number, peak: number, end: number): GainNode {
  const gain = node(b, b.ctx.createGain());
  gain.gain.setValueAtTime(SILENT, at);
  gain.gain.linearRampToValueAtTime(peak, at + rise);
  gain.gain.exponentialRampToValueAtTime(SILENT, end);
  gain.connect(b.out);
  return gain;
}

function sine(b: Builder, type: OscillatorType, frequency: number, into: AudioNode, at: number, stop: number, detune = 0) {
  const osc = b.ctx.createOscillator();
  osc.type = type;
  osc.frequency.value = frequency;
  osc.detune.value = detune;
  osc.connect(into);
  return source(b, osc, at, stop);
}

function buildBell(b: Builder, f: number, t: number, d: number, p: number, r = 2.76): void {
  const at = b.start + t;
  const stop = at + d + 0.02;
  sine(b, 'sine', f, envelope(b, at, 0.006, p, at + d), at, stop);
  sine(b, 'sine', f * r, envelope(b, at, 0.004, 0.28 * p, at + 0.35 * d), at, stop);
}

function noiseSource(b: Builder, at: number, stop: number, loop: boolean, into: AudioNode): void {
  const noise = b.ctx.createBufferSource();
  noise.buffer = b.noise;
  noise.loop = loop;
  noise.connect(into);
  source(b, noise, at, stop);
}

function buildSweep(b: Builder, t: number, d: number, f0: number, f1: number, p: number): void {
  const at = b.start + t;
  const band = node(b, b.ctx.createBiquadFilter());
  band.type = 'bandpass';
  band.Q.value = 1.1;
  band.frequency.setValueAtTime(f0, at);
  band.frequency.exponentialRampToValueAtTime(f1, at + d);
  band.connect(envelope(b, at, 0.35 * d, p, at + d));
  noiseSource(b, at, at + d + 0.02, d > 0.5, band);
}

/** A 30 ms burst of noise through a high-pass: the body of a click. */
function buildTick(b: Builder): void {
  const at = b.start;
  const high = node(b, b.ctx.createBiquadFilter());
  high.type = 'highpass';
  high.frequency.value = 2400;
  const gain = node(b, b.ctx.createGain());
  gain.gain.setValueAtTime(0.09, at);
  gain.gain.exponentialRampToValueAtTime(SILENT, at + 0.018);
  high.connect(gain);
  gain.connect(b.out);
  noiseSource(b, at, at + 0.03, false, high);
}

/** Three detuned triangles under an opening low-pass: the swell of a launch. */
function buildPad(b: Builder): void {
  const at = b.start;
  const low = node(b, b.ctx.createBiquadFilter());
  low.type = 'lowpass';
  low.Q.value = 0.9;
  low.frequency.setValueAtTime(400, at);
  low.frequency.exponentialRampToValueAtTime(3200, at + 0.5);
  low.connect(envelope(b, at, 0.12, 0.09, at + 1.1));
  const triangles: Array<[number, number]> = [
    [130.81, 0],
    [196, 4],
    [261.63, -3],
  ];
  for (const [f, cents] of triangles) sine(b, 'triangle', f, low, at, at + 1.15, cents);
}

/** A falling sine: the body of the error sound. */
function buildDrop(b: Builder): void {
  const at = b.start;
  const gain = envelope(b, at, 0.01, 0.08, at + 0.3);
  const osc = sine(b, 'sine', 220, gain, at, at + 0.32);
  osc.frequency.setValueAtTime(220, at);
  osc.frequency.exponentialRampToValueAtTime(150, at + 0.25);
}

/**
 * Schedules every voice of `name` into `out`, starting at `start` (context
 * time). Throws when the engine refuses a node; `built` then holds what was
 * made so far, so the caller can stop and disconnect it.
 */
export function buildSound(
  ctx: BaseAudioContext,
  out: AudioNode,
  noise: AudioBuffer,
  name: SoundName,
  start: number,
  built: Built,
): void {
  const b: Builder = { ctx, out, noise, start, built };
  for (const voice of SOUNDS[name]) {
    switch (voice.kind) {
      case 'bell':
        buildBell(b, voice.f, voice.t, voice.d, voice.p, voice.r);
        break;
      case 'sweep':
        buildSweep(b, voice.t, voice.d, voice.f0, voice.f1, voice.p);
        break;
      case 'tick':
        buildTick(b);
        break;
      case 'pad':
        buildPad(b);
        break;
      case 'drop':
        buildDrop(b);
        break;
    }
  }
}
