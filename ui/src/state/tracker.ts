/**
 * The operation tracker: the operation whose progress the page shows, its
 * smoothed speed, and the operations finished during this page's lifetime.
 * Pure: the store feeds it every change of the current operation or of the
 * games list, with the clocks' readings.
 */
import { isTracked, type Operation } from './operation';
import type { Game } from './snapshot';

export interface Rate {
  /** Milliseconds on the page's monotonic clock. */
  at: number;
  done: number;
  /** Bytes per second, or null before two samples gave one. */
  bps: number | null;
}

export interface HistoryEntry {
  id: string;
  gameId: string;
  /** The game's name, or "TOLM" when no game of that id exists. */
  game: string;
  phase: 'ready' | 'failed' | 'cancelled';
  message: string;
  done: number;
  total: number;
  /** Wall-clock milliseconds. */
  at: number;
  error?: string;
}

export interface Tracker {
  op: Operation | null;
  rate: Rate | null;
  history: HistoryEntry[];
  /** The operation seen at the last change. */
  previous: Operation | null;
}

export const EMPTY_TRACKER: Tracker = { op: null, rate: null, history: [], previous: null };

export const HISTORY_LIMIT = 20;
const TIME_CONSTANT_MS = 3000;

export interface Sample {
  at: number;
  done: number;
}

/** Folds one progress sample into the rate, smoothing the speed exponentially over time. */
export function updateRate(rate: Rate | null, sample: Sample): Rate {
  const { at, done } = sample;
  if (!Number.isFinite(at) || !Number.isFinite(done) || done < 0) {
    return rate ?? { at: 0, done: 0, bps: null };
  }
  if (!rate || done < rate.done || at <= rate.at) {
    const keepSpeed = rate !== null && done >= rate.done;
    return { at, done, bps: keepSpeed ? rate.bps : null };
  }
  const dt = at - rate.at;
  const instant = ((done - rate.done) / dt) * 1000;
  const alpha = 1 - Math.exp(-dt / TIME_CONSTANT_MS);
  const bps = rate.bps === null ? instant : rate.bps + alpha * (instant - rate.bps);
  return { at, done, bps: Math.max(0, bps) };
}

function historyEntry(previous: Operation, current: Operation | null, games: readonly Game[], wallNow: number): HistoryEntry {
  const same = current && current.id === previous.id ? current : null;
  const phase =
    same && (same.phase === 'failed' || !!same.error) ? 'failed' : same?.phase === 'cancelled' ? 'cancelled' : 'ready';
  const message = [same?.error, same?.message, previous.message].find((text) => !!text) ?? '';
  const entry: HistoryEntry = {
    id: `${previous.id}-${wallNow}`,
    gameId: previous.gameId,
    game: games.find((game) => game.id === previous.gameId)?.name ?? 'TOLM',
    phase,
    message,
    done: previous.done,
    total: previous.total,
    at: wallNow,
  };
  if (same?.error) entry.error = same.error;
  return entry;
}

/**
 * The tracker after the current operation (or the games list) changed to
 * `current`; `now` is the monotonic clock, `wallNow` the wall clock, both in ms.
 */
export function advanceTracker(
  tracker: Tracker,
  current: Operation | null,
  games: readonly Game[],
  now: number,
  wallNow: number,
): Tracker {
  const previous = tracker.previous;
  let rate: Rate | null = null;
  if (isTracked(current)) {
    const restart = previous !== null && previous.phase !== current.phase;
    rate = updateRate(restart ? null : tracker.rate, { at: now, done: current.done });
  }

  let history = tracker.history;
  if (isTracked(previous) && (!isTracked(current) || current.id !== previous.id)) {
    history = [historyEntry(previous, current, games, wallNow), ...history].slice(0, HISTORY_LIMIT);
  }

  return { op: isTracked(current) ? current : null, rate, history, previous: current };
}
