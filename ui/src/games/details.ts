/**
 * The texts of the game-details drawer that come from the game alone: what
 * every launch sets, the Overview's state, the log text and the counts of a
 * content list. Pure.
 */
import type { Game } from '../state/snapshot';
import { formatMemory, guessJavaMajor } from './format-game';

export interface LaunchSettingRow {
  title: string;
  value: string;
  note?: string;
}

/** The garbage collector's setting for the Java a game runs on; a version whose Java is not known counts as Java 21. */
export function collectorText(version: string): string {
  const java = guessJavaMajor(version) ?? 21;
  const pause = java >= 21 ? 20 : java >= 16 ? 30 : 50;
  const young = java >= 16 ? ' and a larger young generation and reserve' : '';
  return `G1 with a ${pause} ms pause target${young}`;
}

/** The Performance tab's read-only rows. */
export function launchSettingRows(game: Game): LaunchSettingRow[] {
  return [
    {
      title: 'Memory',
      value: formatMemory(game.memory),
      note: `Java starts with its full heap (${formatMemory(game.memory)}, -Xms and -Xmx equal), so it doesn't resize the heap while you play.`,
    },
    { title: 'Garbage collector', value: collectorText(game.version) },
    { title: 'Graphics card', value: 'Requested' },
    { title: 'Process priority', value: 'Above normal' },
    { title: 'Power throttling', value: 'Off' },
    {
      title: 'File check',
      value: 'Every launch',
      note: 'Before launch, TOLM confirms the game files are present and the right size, and re-downloads anything missing.',
    },
  ];
}

export const EMPTY_LOG = 'No launcher log yet. Logs appear after you launch this game.';

/** The log as shown: the text, or the empty note when there is none. */
export function logText(reply: unknown): string {
  return typeof reply === 'string' && reply !== '' ? reply : EMPTY_LOG;
}

export interface ContentCounts {
  mods: number;
  worlds: number;
}

/** The mods and worlds of a `content` reply; null when the reply is no list. */
export function contentCounts(reply: unknown): ContentCounts | null {
  if (!Array.isArray(reply)) return null;
  const kinds = reply.map((item: unknown) => (typeof item === 'object' && item !== null ? (item as { kind?: unknown }).kind : null));
  return { mods: kinds.filter((kind) => kind === 'mods').length, worlds: kinds.filter((kind) => kind === 'saves').length };
}

/** The Overview's state line. */
export function overviewState(game: Game, running: boolean): string {
  if (running) return 'Running';
  return game.installed ? 'Installed & verified' : 'Not installed';
}

export interface CheckRow {
  code: string;
  ok: boolean;
  message: string;
}

/** The rows of a `doctor` reply, in the order returned; anything not shaped as a row is left out. */
export function readCheckRows(reply: unknown): CheckRow[] {
  if (!Array.isArray(reply)) return [];
  return reply.flatMap((row: unknown): CheckRow[] => {
    if (typeof row !== 'object' || row === null) return [];
    const { code, ok, message } = row as Record<string, unknown>;
    return typeof ok === 'boolean' && typeof message === 'string' ? [{ code: typeof code === 'string' ? code : '', ok, message }] : [];
  });
}

/** "PASS — {message}" or "NEEDS ATTENTION — {message}". */
export function checkRowText(row: CheckRow): string {
  return `${row.ok ? 'PASS' : 'NEEDS ATTENTION'} — ${row.message}`;
}
