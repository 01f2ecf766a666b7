/**
 * The visualizer's arithmetic: band levels from an analyser's frequency bins,
 * the eased movement of the shown levels toward them, and the ambient bars'
 * animation values. Drawing and timing live in Visualizer.tsx.
 */

export const MIN_FRAME_MS = 31;
export const MAX_STEP_MS = 100;
export const FIRST_STEP_MS = 33;
export const ATTACK_MS = 45;
export const RELEASE_MS = 220;
/** A level that moves less than this counts as settled. */
export const SETTLED = 0.002;
const LOW_HZ = 40;
const TOP_HZ = 14_000;

/** The level of each of `n` bands, 0 to 1, from the byte frequency data of an analyser. */
export function bandLevels(bins: ArrayLike<number>, sampleRate: number, n: number): number[] {
  const count = bins.length;
  if (count === 0 || n <= 0) return Array<number>(Math.max(0, n)).fill(0);
  const binWidth = sampleRate / 2 / count;
  const top = Math.min(TOP_HZ, sampleRate / 2);
  const levels: number[] = [];
  for (let t = 0; t < n; t += 1) {
    const low = LOW_HZ * (top / LOW_HZ) ** (t / n);
    const high = LOW_HZ * (top / LOW_HZ) ** ((t + 1) / n);
    const first = Math.min(count - 1, Math.floor(low / binWidth));
    const last = Math.min(count - 1, Math.max(first, Math.ceil(high / binWidth) - 1));
    let peak = 0;
    for (let bin = first; bin <= last; bin += 1) peak = Math.max(peak, bins[bin] ?? 0);
    levels.push(Math.min(1, (peak / 255) * (0.85 + (0.3 * t) / Math.max(1, n - 1))));
  }
  return levels;
}

/** The shown levels after `dt` ms toward `targets`, and whether any moved by more than SETTLED. */
export function stepLevels(levels: readonly number[], targets: readonly number[], dt: number): { levels: number[]; moved: boolean } {
  let moved = false;
  const next = levels.map((level, index) => {
    const target = targets[index] ?? 0;
    const tau = target > level ? ATTACK_MS : RELEASE_MS;
    const value = level + (target - level) * (1 - Math.exp(-dt / tau));
    if (Math.abs(value - level) > SETTLED) moved = true;
    return value;
  });
  return { levels: next, moved };
}

/** The time step of a frame drawn at `now` after one drawn at `last` (null: the first frame). */
export function frameStep(last: number | null, now: number): number | null {
  if (last === null) return FIRST_STEP_MS;
  const since = now - last;
  return since < MIN_FRAME_MS ? null : Math.min(MAX_STEP_MS, since);
}

/** Bar i of the ambient indicator: its animation's duration and delay in seconds and its low level. */
export function ambientBar(i: number): { duration: number; delay: number; low: number } {
  return { duration: 0.55 + ((37 * i) % 23) / 30, delay: -((53 * i) % 17) / 10, low: 0.18 + ((29 * i) % 11) / 40 };
}
