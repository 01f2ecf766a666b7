/**
 * The operation tracker: the operation whose progress the page shows, its
 * smoothed speed, and the operations finished during this page's lifetime.
 * Pure: the store feeds it every change of the current operation or of the
 * games list, with the clocks' readings.
 */
import { DOWNLOAD_KINDS, ENDING_PHASES, isBusy, isTracked, type Operation, type OperationKind } from './operation';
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
  /** What the page started it as; null for an operation it did not start (one running before a reload). */
  kind: OperationKind | null;
}

export interface Tracker {
  op: Operation | null;
  rate: Rate | null;
  history: HistoryEntry[];
  /** The operation seen at the last change. */
  previous: Operation | null;
  /**
   * The last tracked record of the operation that has not reached its ending yet. The native
   * side may carry an operation on under another id (its first records keep the id of the record
   * before them), so only an ending phase closes it, never a change of id.
   */
  open: Operation | null;
  /** What `open` was started as. */
  openKind: OperationKind | null;
  /** What the operation the page has just asked to start is, until that operation's first record opens it. */
  expected: OperationKind | null;
}

export const EMPTY_TRACKER: Tracker = { op: null, rate: null, history: [], previous: null, open: null, openKind: null, expected: null };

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

/**
 * Whether a finished operation is one of this session's downloads. One the page did not start is
 * kept as before, since nothing says what it was.
 */
function isDownload(kind: OperationKind | null): boolean {
  return kind === null || DOWNLOAD_KINDS.has(kind);
}

function historyEntry(open: Operation, kind: OperationKind | null, ending: Operation, games: readonly Game[], wallNow: number): HistoryEntry {
  const phase = ending.phase === 'failed' || !!ending.error ? 'failed' : ending.phase === 'cancelled' ? 'cancelled' : 'ready';
  const message = [ending.error, ending.message, open.message].find((text) => !!text) ?? '';
  // An operation that makes its game names it only in its ending.
  const gameId = open.gameId || ending.gameId;
  const entry: HistoryEntry = {
    id: `${open.id}-${wallNow}`,
    gameId,
    game: games.find((game) => game.id === gameId)?.name ?? 'TOLM',
    phase,
    message,
    done: open.done,
    total: open.total,
    at: wallNow,
    kind,
  };
  if (ending.error) entry.error = ending.error;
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
  let { open, openKind, expected } = tracker;
  if (current !== null && ENDING_PHASES.has(current.phase)) {
    if (open && isDownload(openKind)) history = [historyEntry(open, openKind, current, games, wallNow), ...history].slice(0, HISTORY_LIMIT);
    // An ending with nothing open (a sign-in's) ends what the page had asked for too.
    if (!open) expected = null;
    open = null;
    openKind = null;
  } else if (isTracked(current)) {
    if (!open) {
      openKind = expected;
      expected = null;
    }
    open = current;
  } else if (isBusy(current)) {
    // A sign-in started: whatever was open ended without this page seeing how.
    open = null;
    openKind = null;
    expected = null;
  }

  return { op: isTracked(current) ? current : null, rate, history, previous: current, open, openKind, expected };
}

/** The tracker once the page has asked to start an operation of `kind`. */
export function expectOperation(tracker: Tracker, kind: OperationKind): Tracker {
  return { ...tracker, expected: kind };
}

/** The tracker once the start of an operation of `kind` failed: nothing of that kind is coming. */
export function forgetExpected(tracker: Tracker, kind: OperationKind): Tracker {
  return tracker.expected === kind ? { ...tracker, expected: null } : tracker;
}
