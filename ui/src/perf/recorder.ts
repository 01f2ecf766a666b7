/**
 * The optional performance recorder: frame times, the engine's long-task,
 * event, layout-shift and paint entries (each only where the engine reports
 * it) and a few named marks, in a ring of the newest 12,000 samples. It runs
 * only when `tolm_perf_enabled` is "true" at page start and is reached through
 * the global `__tolmPerf`; nothing in the page reads it.
 */
import type { Prefs } from '../platform/prefs';
import { LOCAL_PREFS, readPref } from '../settings/local-prefs';

export const CAPACITY = 12_000;
export const MARK_NAMES: ReadonlySet<string> = new Set([
  'frontend-start',
  'first-render',
  'snapshot',
  'launch',
  'stop',
  'operation',
]);
export const OBSERVED_TYPES = ['longtask', 'event', 'layout-shift', 'paint'] as const;

export interface Sample {
  kind: string;
  /** Milliseconds on the page clock. */
  start: number;
  duration: number;
}

/** The q-quantile (0 < q ≤ 1) of the finite values of 0 or more; null with none. */
export function percentile(values: readonly number[], q: number): number | null {
  const kept = values.filter((value) => Number.isFinite(value) && value >= 0).sort((a, b) => a - b);
  if (kept.length === 0) return null;
  return kept[Math.max(0, Math.ceil(q * kept.length) - 1)] ?? null;
}

export interface RecorderEnv {
  now(): number;
  requestFrame(callback: (time: number) => void): number;
  cancelFrame(handle: number): void;
  isVisible(): boolean;
  onVisibilityChange(handler: () => void): () => void;
  /** The performance entry types this engine reports. */
  supportedEntryTypes: readonly string[];
  /** Observes one entry type, earlier entries included; returns the disconnect. */
  observe(type: string, onEntry: (start: number, duration: number) => void): () => void;
}

export interface PerfHandle {
  mark(name: string, start?: number): void;
  export(): string;
  stop(): void;
}

export class PerfRecorder implements PerfHandle {
  private readonly samples: Sample[] = [];
  private position = 0;
  private stopped = false;
  private frameHandle: number | null = null;
  private previousFrame: number | null = null;
  private readonly disconnects: Array<() => void> = [];

  constructor(private readonly env: RecorderEnv) {
    this.disconnects.push(env.onVisibilityChange(() => this.restartFrames()));
    for (const type of OBSERVED_TYPES) {
      if (!env.supportedEntryTypes.includes(type)) continue;
      try {
        this.disconnects.push(env.observe(type, (start, duration) => this.record(type, start, duration)));
      } catch {
        // An engine that lists a type but refuses to observe it simply gives no samples of it.
      }
    }
    this.restartFrames();
    this.mark('frontend-start');
  }

  record(kind: string, start: number, duration: number): void {
    if (this.stopped || !Number.isFinite(duration)) return;
    const sample = { kind, start, duration };
    if (this.samples.length < CAPACITY) {
      this.samples.push(sample);
      return;
    }
    this.samples[this.position] = sample;
    this.position = (this.position + 1) % CAPACITY;
  }

  /** Records a mark from `start` until now; names other than the six marks are ignored. */
  mark = (name: string, start: number = this.env.now()): void => {
    if (MARK_NAMES.has(name)) this.record(name, start, this.env.now() - start);
  };

  export = (): string => {
    const frames = this.samples.filter((sample) => sample.kind === 'frame').map((sample) => sample.duration);
    const report = {
      schema: 1,
      scope: 'TOLM frontend only',
      capacity: CAPACITY,
      frames: {
        count: frames.length,
        median: percentile(frames, 0.5),
        p95: percentile(frames, 0.95),
        p99: percentile(frames, 0.99),
        max: percentile(frames, 1),
      },
      samples: [...this.samples].sort((a, b) => a.start - b.start),
    };
    return JSON.stringify(report, null, 2);
  };

  /** Ends recording; the samples stay available to `export`. */
  stop = (): void => {
    this.stopped = true;
    this.stopFrames();
    for (const disconnect of this.disconnects.splice(0)) disconnect();
  };

  private stopFrames(): void {
    if (this.frameHandle !== null) this.env.cancelFrame(this.frameHandle);
    this.frameHandle = null;
    this.previousFrame = null;
  }

  private restartFrames(): void {
    this.stopFrames();
    if (this.stopped || !this.env.isVisible()) return;
    const tick = (time: number) => {
      if (this.previousFrame !== null) this.record('frame', this.previousFrame, time - this.previousFrame);
      this.previousFrame = time;
      this.frameHandle = this.env.requestFrame(tick);
    };
    this.frameHandle = this.env.requestFrame(tick);
  }
}

function browserRecorderEnv(win: Window): RecorderEnv {
  const doc = win.document;
  const Observer = (win as unknown as { PerformanceObserver?: typeof PerformanceObserver }).PerformanceObserver;
  return {
    now: () => win.performance.now(),
    requestFrame: (callback) => win.requestAnimationFrame(callback),
    cancelFrame: (handle) => win.cancelAnimationFrame(handle),
    isVisible: () => doc.visibilityState === 'visible',
    onVisibilityChange(handler) {
      doc.addEventListener('visibilitychange', handler);
      return () => doc.removeEventListener('visibilitychange', handler);
    },
    supportedEntryTypes: Observer?.supportedEntryTypes ?? [],
    observe(type, onEntry) {
      if (!Observer) return () => {};
      const observer = new Observer((list) => {
        for (const entry of list.getEntries()) onEntry(entry.startTime, entry.duration);
      });
      observer.observe({ type, buffered: true });
      return () => observer.disconnect();
    },
  };
}

declare global {
  interface Window {
    __tolmPerf?: PerfHandle;
  }
}

/** Starts the recorder when its key is set; a failure to start leaves it absent. */
export function startPerfRecorder(win: Window, prefs: Prefs): PerfRecorder | null {
  if (!readPref(prefs, LOCAL_PREFS.perfEnabled)) return null;
  try {
    const recorder = new PerfRecorder(browserRecorderEnv(win));
    win.__tolmPerf = { mark: recorder.mark, export: recorder.export, stop: recorder.stop };
    return recorder;
  } catch {
    return null;
  }
}
