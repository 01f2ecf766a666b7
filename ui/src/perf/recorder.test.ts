import { describe, expect, it } from 'vitest';
import { CAPACITY, percentile, PerfRecorder, type RecorderEnv, type Sample } from './recorder';

describe('percentile', () => {
  it.each<[number[], number, number | null]>([
    [[10, 20, 30, 40], 0.5, 20],
    [[10, 20, 30, 40], 0.95, 40],
    [[40, 10, 30, 20], 0.99, 40],
    [[40, 10, 30, 20], 1, 40],
    [[7], 0.5, 7],
    [[], 0.5, null],
    [[Number.NaN, -1, Number.POSITIVE_INFINITY], 0.5, null],
    [[Number.NaN, -3, 5, 0], 0.5, 0],
  ])('of %j at %s is %s', (values, q, expected) => {
    expect(percentile(values, q)).toBe(expected);
  });
});

function fakeEnv(supported: string[] = []) {
  let now = 0;
  let frame: ((time: number) => void) | null = null;
  let visibility: (() => void) | null = null;
  let visible = true;
  const observed = new Map<string, (start: number, duration: number) => void>();
  const env: RecorderEnv = {
    now: () => now,
    requestFrame(callback) {
      frame = callback;
      return 1;
    },
    cancelFrame() {
      frame = null;
    },
    isVisible: () => visible,
    onVisibilityChange(handler) {
      visibility = handler;
      return () => (visibility = null);
    },
    supportedEntryTypes: supported,
    observe(type, onEntry) {
      observed.set(type, onEntry);
      return () => observed.delete(type);
    },
  };
  return {
    env,
    observed,
    setNow: (value: number) => void (now = value),
    /** Delivers one animation frame at `time`, if one was asked for. */
    frameAt(time: number) {
      const callback = frame;
      frame = null;
      callback?.(time);
    },
    setVisible(value: boolean) {
      visible = value;
      visibility?.();
    },
  };
}

function samples(recorder: PerfRecorder): Sample[] {
  return (JSON.parse(recorder.export()) as { samples: Sample[] }).samples;
}

describe('PerfRecorder', () => {
  it('keeps the newest 12,000 samples, overwriting the oldest', () => {
    const t = fakeEnv();
    const recorder = new PerfRecorder(t.env);
    // The start mark is the first sample; 12,000 frames overwrite it.
    for (let index = 0; index <= CAPACITY; index += 1) t.frameAt(10 + index * 16);
    const kept = samples(recorder);
    expect(kept).toHaveLength(CAPACITY);
    expect(kept[0]).toEqual({ kind: 'frame', start: 10, duration: 16 });
    expect(kept.some((sample) => sample.kind === 'frontend-start')).toBe(false);
  });

  it('reports frame figures and still exports after stop', () => {
    const t = fakeEnv();
    const recorder = new PerfRecorder(t.env);
    for (const time of [0, 10, 30, 60, 100]) t.frameAt(time);
    recorder.stop();
    t.frameAt(200);
    recorder.mark('launch', 0);
    const report = JSON.parse(recorder.export());
    expect(report).toMatchObject({
      schema: 1,
      scope: 'TOLM frontend only',
      capacity: CAPACITY,
      frames: { count: 4, median: 20, p95: 40, p99: 40, max: 40 },
    });
    expect(report.samples.map((sample: Sample) => sample.kind)).toEqual(['frontend-start', 'frame', 'frame', 'frame', 'frame']);
  });

  it('records only the six marks, from their start until now', () => {
    const t = fakeEnv();
    t.setNow(5);
    const recorder = new PerfRecorder(t.env);
    t.setNow(50);
    recorder.mark('snapshot', 20);
    recorder.mark('selectGame', 20);
    recorder.mark('first-render');
    expect(samples(recorder)).toEqual([
      { kind: 'frontend-start', start: 5, duration: 0 },
      { kind: 'snapshot', start: 20, duration: 30 },
      { kind: 'first-render', start: 50, duration: 0 },
    ]);
  });

  it('observes only the entry types the engine supports and records their entries', () => {
    const t = fakeEnv(['paint', 'longtask', 'mark']);
    const recorder = new PerfRecorder(t.env);
    expect([...t.observed.keys()].sort()).toEqual(['longtask', 'paint']);
    t.observed.get('longtask')?.(3, 80);
    t.observed.get('paint')?.(1, Number.NaN);
    expect(samples(recorder)).toContainEqual({ kind: 'longtask', start: 3, duration: 80 });
    expect(samples(recorder).some((sample) => sample.kind === 'paint')).toBe(false);
    recorder.stop();
    expect(t.observed.size).toBe(0);
  });

  it('pauses frames while hidden and measures none across the gap', () => {
    const t = fakeEnv();
    const recorder = new PerfRecorder(t.env);
    t.frameAt(0);
    t.frameAt(16);
    t.setVisible(false);
    t.frameAt(500);
    t.setVisible(true);
    t.frameAt(1000);
    t.frameAt(1016);
    const frames = samples(recorder).filter((sample) => sample.kind === 'frame');
    expect(frames).toEqual([
      { kind: 'frame', start: 0, duration: 16 },
      { kind: 'frame', start: 1000, duration: 16 },
    ]);
  });
});
