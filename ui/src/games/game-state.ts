/**
 * What Home, the Library and the details drawer derive from the snapshot and
 * the current operation: a game's status line and play button, the progress
 * display, the orders of the game lists, the Library's search, filters and
 * pins, and what the Play action does for a game. Pure.
 */
import { progressTexts } from '../frame/downloads';
import { formatBytes, formatTimeSince } from '../format';
import { isBusy, isGameActive, phaseLabel, type Operation } from '../state/operation';
import { isGameRunning, selectedAccountOf, type Game, type Snapshot } from '../state/snapshot';
import { formatMemory, loaderKind, type LoaderKind } from './format-game';
import { loaderWord } from '../frame/tray-status';

/** The current operation failed for this game. */
export function failedFor(operation: Operation | null, gameId: string): boolean {
  return operation !== null && operation.gameId === gameId && operation.phase === 'failed';
}

/** Home's status line for the selected game: the first that applies. */
export function gameStatus(snapshot: Snapshot, game: Game): string {
  const { operation } = snapshot;
  if (isGameRunning(snapshot, game.id)) return 'Running';
  if (isGameActive(operation, game.id)) {
    if (operation?.phase === 'launching') return 'Starting Minecraft…';
    return phaseLabel(operation?.phase ?? '') || 'Working';
  }
  if (failedFor(operation, game.id) && !isBusy(operation)) return "Didn't finish";
  return game.installed ? 'Ready to play' : 'Not installed yet';
}

/** The play button's word for a game that neither runs nor is active. */
export function playWord(snapshot: Snapshot, game: Game): 'Try again' | 'Play' | 'Install' {
  if (failedFor(snapshot.operation, game.id)) return 'Try again';
  return game.installed ? 'Play' : 'Install';
}

/** "Play", "Stop" or "Install" on a list's card. */
export function listPlayWord(snapshot: Snapshot, game: Game): 'Stop' | 'Play' | 'Install' {
  if (isGameRunning(snapshot, game.id)) return 'Stop';
  return game.installed ? 'Play' : 'Install';
}

export interface HomeProgress {
  /** 0..1, or null for an indeterminate bar. */
  fraction: number | null;
  /** "{done} of {total}" when the fraction is known, else the operation's message or "Working…". */
  text: string;
  /** The speed and the time left joined by " · ", each left out when empty. */
  pace: string;
}

export function homeProgress(operation: Operation, bps: number | null): HomeProgress {
  const { fraction, pace } = progressTexts(operation.done, operation.total, bps);
  const text = fraction === null ? operation.message || 'Working…' : `${formatBytes(operation.done)} of ${formatBytes(operation.total)}`;
  return { fraction, text, pace };
}

const timeOf = (text: string | null): number => {
  const at = text ? Date.parse(text) : Number.NaN;
  return Number.isFinite(at) ? at : Number.NEGATIVE_INFINITY;
};

/** Most recently played first, never-played games last, then newest created first. */
export function byRecentPlay(a: Game, b: Game): number {
  const played = timeOf(b.lastPlayed) - timeOf(a.lastPlayed);
  if (played !== 0 && !Number.isNaN(played)) return played;
  return byNewest(a, b);
}

export function byNewest(a: Game, b: Game): number {
  const created = timeOf(b.created) - timeOf(a.created);
  return Number.isNaN(created) ? 0 : created;
}

/** The games most recently played first, then newest created. */
export function recentOrder(games: readonly Game[]): Game[] {
  return [...games].sort(byRecentPlay);
}

/** Home's "Recent games": up to four games other than the selected one. */
export function recentGames(games: readonly Game[], selectedId: string): Game[] {
  return recentOrder(games.filter((game) => game.id !== selectedId)).slice(0, 4);
}

/** The line under a recent game's name: its loader and version, then whether it runs, when it was played or that it is not installed. */
export function recentLine(snapshot: Snapshot, game: Game, now: number = Date.now()): string {
  const base = `${loaderWord(game.loader)} ${game.version}`;
  if (isGameRunning(snapshot, game.id)) return `${base} · Running`;
  if (!game.installed) return `${base} · Not installed`;
  return `${base} · ${formatTimeSince(game.lastPlayed, now)}`;
}

// The Library.

export type LibrarySort = 'recent' | 'name' | 'playtime' | 'created';
export type LibraryTab = 'all' | 'pinned' | LoaderKind;

export const LIBRARY_TABS: ReadonlyArray<{ id: LibraryTab; label: string }> = [
  { id: 'all', label: 'All' },
  { id: 'pinned', label: 'Pinned' },
  { id: 'vanilla', label: 'Vanilla' },
  { id: 'fabric', label: 'Fabric' },
  { id: 'quilt', label: 'Quilt' },
];

export const LIBRARY_SORT_LABELS: ReadonlyArray<{ value: LibrarySort; label: string }> = [
  { value: 'recent', label: 'Recently played' },
  { value: 'name', label: 'Name' },
  { value: 'playtime', label: 'Most played' },
  { value: 'created', label: 'Newest' },
];

/** The query, trimmed and compared without case, must occur in the name, version, loader word and tags joined by spaces. */
export function matchesLibrarySearch(game: Game, query: string): boolean {
  const wanted = query.trim().toLowerCase();
  if (wanted === '') return true;
  return [game.name, game.version, loaderWord(game.loader), ...game.tags].join(' ').toLowerCase().includes(wanted);
}

function inTab(game: Game, tab: LibraryTab, pins: readonly string[]): boolean {
  if (tab === 'all') return true;
  if (tab === 'pinned') return pins.includes(game.id);
  return loaderKind(game.loader) === tab;
}

/** How many games each filter tab holds. */
export function tabCounts(games: readonly Game[], pins: readonly string[]): Record<LibraryTab, number> {
  const counts: Record<LibraryTab, number> = { all: 0, pinned: 0, vanilla: 0, fabric: 0, quilt: 0 };
  for (const game of games) {
    for (const tab of LIBRARY_TABS) if (inTab(game, tab.id, pins)) counts[tab.id] += 1;
  }
  return counts;
}

const SORTS: Record<LibrarySort, (a: Game, b: Game) => number> = {
  recent: byRecentPlay,
  name: (a, b) => a.name.localeCompare(b.name),
  playtime: (a, b) => b.playtime - a.playtime,
  created: byNewest,
};

/** The Library's games: those of the tab that match the search, pinned ones first, then in the chosen order. */
export function libraryGames(
  games: readonly Game[],
  view: { query: string; tab: LibraryTab; sort: LibrarySort; pins: readonly string[] },
): Game[] {
  const pinned = (game: Game) => (view.pins.includes(game.id) ? 0 : 1);
  return games
    .filter((game) => inTab(game, view.tab, view.pins) && matchesLibrarySearch(game, view.query))
    .sort((a, b) => pinned(a) - pinned(b) || SORTS[view.sort](a, b));
}

/** Pinning puts the id first; unpinning removes it. */
export function togglePin(pins: readonly string[], id: string): string[] {
  const rest = pins.filter((pin) => pin !== id);
  return pins.includes(id) ? rest : [id, ...rest];
}

/** The card's second line: "{loader} {version} · {memory}", and " · Not installed". */
export function cardLine(game: Game): string {
  const line = `${loaderWord(game.loader)} ${game.version} · ${formatMemory(game.memory)}`;
  return game.installed ? line : `${line} · Not installed`;
}

// The Play action.

export type PlayStep = 'create' | 'stop' | 'wait' | 'install' | 'accounts' | 'launch';

/**
 * What the Play action does for a game. From Home (also Ctrl+Enter and the
 * tray) only an operation of this game holds it back, and the native side
 * refuses a second operation with its own message; from a list any busy
 * operation does.
 */
export function playStep(snapshot: Snapshot, game: Game | null, from: 'home' | 'list'): PlayStep {
  if (!game) return 'create';
  if (isGameRunning(snapshot, game.id)) return 'stop';
  if (from === 'home' ? isGameActive(snapshot.operation, game.id) : isBusy(snapshot.operation)) return 'wait';
  if (!game.installed) return 'install';
  if (!selectedAccountOf(snapshot)) return 'accounts';
  return 'launch';
}
