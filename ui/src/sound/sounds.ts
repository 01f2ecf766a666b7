/**
 * The interface sound engine: plays the synthesised sounds of voices.ts through
 * one shared output (master volume, a soft echo and a compressor). It caps how
 * many sounds play at once and how often one sound restarts, so rapid clicks
 * cannot pile up voices. A missing or failing audio facility only silences it.
 */
import type { Prefs } from '../platform/prefs';
import { LOCAL_PREFS, readPref, writePref } from '../settings/local-prefs';
import { buildSound, type Built, type SoundName } from './voices';

export type { SoundName } from './voices';

export const MAX_ACTIVE_SOUNDS = 10;
export const SAME_SOUND_GAP_MS = 45;
const START_DELAY_S = 0.005;
const NOISE_SECONDS = 0.5;

function clampVolume(value: number): number {
  return Math.min(1, Math.max(0, value));
}

export interface SoundEngineDeps {
  prefs: Prefs;
  /** Milliseconds on the page clock. */
  now(): number;
  /** A new audio context; null when the web view has no audio. May throw. */
  createContext(): AudioContext | null;
}

interface Output {
  ctx: AudioContext;
  master: GainNode;
}

export class SoundEngine {
  private on: boolean;
  private level: number;
  private failed = false;
  private output: Output | null = null;
  private noise: AudioBuffer | null = null;
  private active = 0;
  private readonly lastStart = new Map<SoundName, number>();

  constructor(private readonly deps: SoundEngineDeps) {
    this.on = readPref(deps.prefs, LOCAL_PREFS.sfxEnabled);
    this.level = readPref(deps.prefs, LOCAL_PREFS.sfxVolume);
  }

  get enabled(): boolean {
    return this.on;
  }

  get volume(): number {
    return this.level;
  }

  setEnabled(on: boolean): void {
    this.on = on;
    writePref(this.deps.prefs, LOCAL_PREFS.sfxEnabled, on);
  }

  /** Stores the volume (clamped to 0..1) and glides the playing output to it. */
  setVolume(value: number): void {
    if (!Number.isFinite(value)) return;
    this.level = clampVolume(value);
    writePref(this.deps.prefs, LOCAL_PREFS.sfxVolume, this.level);
    const output = this.output;
    if (output) output.master.gain.setTargetAtTime(this.level, output.ctx.currentTime, 0.02);
  }

  play(name: SoundName): void {
    if (!this.on || this.failed || this.level <= 0 || this.active >= MAX_ACTIVE_SOUNDS) return;
    const now = this.deps.now();
    const last = this.lastStart.get(name);
    if (last !== undefined && now - last < SAME_SOUND_GAP_MS) return;
    this.lastStart.set(name, now);

    const output = this.openOutput();
    if (!output) return;
    const { ctx, master } = output;
    if (ctx.state === 'suspended') ctx.resume().catch(() => {});

    const built: Built = { sources: [], nodes: [] };
    this.active += 1;
    const finish = () => {
      for (const made of built.nodes) {
        try {
          made.disconnect();
        } catch {
          // Already disconnected.
        }
      }
      this.active -= 1;
    };
    try {
      buildSound(ctx, master, this.noiseFor(ctx), name, ctx.currentTime + START_DELAY_S, built);
    } catch {
      for (const started of built.sources) {
        try {
          started.stop();
        } catch {
          // Never started or already stopped.
        }
      }
      finish();
      return;
    }
    let playing = built.sources.length;
    if (playing === 0) {
      finish();
      return;
    }
    for (const started of built.sources) {
      started.addEventListener(
        'ended',
        () => {
          playing -= 1;
          if (playing === 0) finish();
        },
        { once: true },
      );
    }
  }

  private openOutput(): Output | null {
    if (this.output) return this.output;
    try {
      const ctx = this.deps.createContext();
      if (!ctx) return null;
      this.output = { ctx, master: buildOutput(ctx, this.level) };
    } catch {
      // Sounds stay off until the page reloads; nothing is stored.
      this.failed = true;
      return null;
    }
    return this.output;
  }

  /** The shared half second of white noise, made again when the output's rate changes. */
  private noiseFor(ctx: AudioContext): AudioBuffer {
    if (this.noise && this.noise.sampleRate === ctx.sampleRate) return this.noise;
    const length = Math.round(ctx.sampleRate * NOISE_SECONDS);
    const buffer = ctx.createBuffer(1, length, ctx.sampleRate);
    const samples = buffer.getChannelData(0);
    for (let i = 0; i < length; i += 1) samples[i] = Math.random() * 2 - 1;
    this.noise = buffer;
    return buffer;
  }
}

/** master → compressor → speakers, with an echo: master → delay → low-pass → feedback into the delay, and → wet → compressor. */
function buildOutput(ctx: AudioContext, volume: number): GainNode {
  const master = ctx.createGain();
  master.gain.value = volume;
  const compressor = ctx.createDynamicsCompressor();
  compressor.threshold.value = -18;
  compressor.ratio.value = 3;
  compressor.connect(ctx.destination);
  master.connect(compressor);

  const delay = ctx.createDelay(0.2);
  delay.delayTime.value = 0.085;
  const low = ctx.createBiquadFilter();
  low.type = 'lowpass';
  low.frequency.value = 2200;
  const feedback = ctx.createGain();
  feedback.gain.value = 0.22;
  const wet = ctx.createGain();
  wet.gain.value = 0.18;
  master.connect(delay);
  delay.connect(low);
  low.connect(feedback);
  feedback.connect(delay);
  low.connect(wet);
  wet.connect(compressor);
  return master;
}

/** The audio facility of a real window, or null when it has none. */
export function browserAudioContext(win: Window): () => AudioContext | null {
  return () => {
    const audio = win as unknown as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
    const Context = audio.AudioContext ?? audio.webkitAudioContext;
    return Context ? new Context() : null;
  };
}
