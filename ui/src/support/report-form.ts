/**
 * The report sheet's form and preview: the arguments `reportPreview` is sent,
 * the texts a new report starts with, the rule that fills the fields the user
 * left empty, and the reader of the preview the native side answers.
 */
import type { Game, Snapshot } from '../state/snapshot';

/** The close-refused message is about closing TOLM, not the problem being reported. */
export const CLOSE_REFUSED_MESSAGE = 'Finish or cancel the current operation and stop Minecraft before closing TOLM.';

export const REPORT_TYPES = [
  'Crash on launch',
  'Install failed',
  'Import failed',
  'Login problem',
  'Visual glitch',
  'Performance',
  'Other / idea',
] as const;

/** The longest text each of the three descriptions takes. */
export const REPORT_TEXT_LIMIT = 350;

export interface ReportForm {
  id: string;
  gameId: string;
  type: string;
  happened: string;
  expected: string;
  steps: string;
  log: boolean;
  launchPlan: boolean;
  system: boolean;
  includeName: boolean;
  /** The target being configured when no game exists yet; "" for none. */
  version: string;
  loader: string;
  memory?: number;
}

export const EMPTY_REPORT_FORM: ReportForm = {
  id: '',
  gameId: '',
  type: 'Crash on launch',
  happened: '',
  expected: '',
  steps: '',
  log: true,
  launchPlan: true,
  system: true,
  includeName: false,
  version: '',
  loader: '',
};

/** The game being configured in the install sheet, as it passes itself to the open-report action. */
export interface ReportTarget {
  version: string;
  loader: string | null;
  memory?: number;
}

/** What the open-report action was handed: a configured target only when it has a "version". */
export function targetOf(data: unknown): ReportTarget | null {
  if (typeof data !== 'object' || data === null || !('version' in data)) return null;
  const { version, loader, memory } = data as { version?: unknown; loader?: unknown; memory?: unknown };
  if (typeof version !== 'string') return null;
  const target: ReportTarget = { version, loader: typeof loader === 'string' ? loader : null };
  if (typeof memory === 'number' && Number.isFinite(memory)) target.memory = memory;
  return target;
}

function loaderText(loader: string | null | undefined): string {
  return loader ? loader : 'Vanilla';
}

/** The game a report describes: the one `gameId` names, else the selected game, else the first. */
export function reportGame(snapshot: Snapshot, gameId: string): Game | null {
  const games = snapshot.data.games;
  return (
    games.find((game) => game.id === gameId) ?? games.find((game) => game.id === snapshot.data.selectedGame) ?? games[0] ?? null
  );
}

/** The "What happened" a report starts with. */
export function startingHappened(banner: string, snapshot: Snapshot, game: Game | null, target: ReportTarget | null): string {
  if (banner !== '' && banner !== CLOSE_REFUSED_MESSAGE) return banner;
  if (game) {
    if (!game.installed) return `Game ${game.name} (${game.version}) is created but not yet installed.`;
    const error = snapshot.operation?.error;
    return error ? error : `Manual report generated for ${game.name} (${game.version}).`;
  }
  if (target) return `Configuring Minecraft ${target.version} (${loaderText(target.loader)}).`;
  return 'TOLM opened. No game instance created yet.';
}

/** The form as the open-report action leaves it: a new id, the chosen game or target, a fresh start. */
export function openedForm(previous: ReportForm, banner: string, snapshot: Snapshot, target: ReportTarget | null): ReportForm {
  const game = reportGame(snapshot, '');
  const form: ReportForm = {
    ...previous,
    id: '',
    gameId: game?.id ?? '',
    happened: startingHappened(banner, snapshot, game, target),
  };
  const source = target ?? game;
  if (source) {
    form.version = source.version;
    form.loader = source.loader ?? '';
    if (source.memory === undefined) delete form.memory;
    else form.memory = source.memory;
  }
  return form;
}

/** The form with its empty fields filled for its game; the same object when nothing was empty. */
export function filledForm(form: ReportForm, banner: string, snapshot: Snapshot): ReportForm {
  const game = reportGame(snapshot, form.gameId);
  const defaults: Pick<ReportForm, 'happened' | 'expected' | 'steps' | 'gameId'> = {
    happened: startingHappened(banner, snapshot, game, null),
    expected: game
      ? `Minecraft ${game.version} (${loaderText(game.loader)}) should launch and run normally.`
      : 'Create and play Minecraft without issues.',
    steps: game ? `1. Select ${game.name}.\n2. Click PLAY.` : '1. Open TOLM Launcher.\n2. Click Install to create a game.',
    gameId: game?.id ?? '',
  };
  let filled = form;
  for (const key of ['happened', 'expected', 'steps', 'gameId'] as const) {
    if (filled[key] === '' && defaults[key] !== '') filled = { ...filled, [key]: defaults[key] };
  }
  return filled;
}

/** "{name} ({version} · {loader})", as the game choice lists a game. */
export function gameChoiceLabel(game: Game): string {
  return `${game.name} (${game.version} · ${loaderText(game.loader)})`;
}

/** "{version} · {loader}", the configured target's read-only field. */
export function targetLabel(form: ReportForm): string {
  return `${form.version} · ${loaderText(form.loader)}`;
}

export interface SupportReport {
  id: string;
  summary: string;
  /** File name to text, in the order answered. */
  files: Array<[name: string, text: string]>;
}

/** A `reportPreview` answer; null when it is not one. */
export function readReport(reply: unknown): SupportReport | null {
  if (typeof reply !== 'object' || reply === null) return null;
  const { id, summary, files } = reply as { id?: unknown; summary?: unknown; files?: unknown };
  if (typeof id !== 'string' || typeof summary !== 'string') return null;
  const entries =
    typeof files === 'object' && files !== null && !Array.isArray(files)
      ? Object.entries(files).filter((entry): entry is [string, string] => typeof entry[1] === 'string')
      : [];
  return { id, summary, files: entries };
}

/** The summary's length as the preview counts it (UTF-16 code units) against the figure it should stay under. */
export function summaryCount(summary: string): string {
  return `${summary.length} / 1,800 characters`;
}
