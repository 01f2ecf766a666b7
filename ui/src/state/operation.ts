/**
 * The record of the current long operation, as the snapshot and the
 * "operation" event carry it, and the rules the screens derive from its phase.
 */

export interface Operation {
  id: string;
  gameId: string;
  phase: string;
  message: string;
  done: number;
  total: number;
  files: number;
  speed: number;
  error: string | null;
}

/** What an operation the page started is, by the op that started it. */
export type OperationKind =
  | 'install'
  | 'launch'
  | 'join'
  | 'duplicate'
  | 'import'
  | 'backup'
  | 'restore'
  | 'migration'
  | 'cleanCache'
  | 'storage'
  | 'signIn'
  | 'removeContent'
  | 'content'
  | 'update'
  | 'modpack';

/** The operations that download: a game's files, content, a modpack, a content update. */
export const DOWNLOAD_KINDS: ReadonlySet<OperationKind> = new Set<OperationKind>(['install', 'content', 'update', 'modpack']);

/** Phases in which an operation holds the one-operation rule, as the page sees it. */
export const BUSY_PHASES: ReadonlySet<string> = new Set([
  'planning',
  'downloading',
  'runtime',
  'verifying',
  'launching',
  'importing',
  'backup',
  'copying',
  'authenticating',
]);

/** The busy phases whose progress the operation tracker follows; a sign-in is not shown. */
export const TRACKED_PHASES: ReadonlySet<string> = new Set(
  [...BUSY_PHASES].filter((phase) => phase !== 'authenticating'),
);

/** Phases that end an operation as far as the page is concerned; a launch ends well once its game runs. */
export const ENDING_PHASES: ReadonlySet<string> = new Set(['ready', 'failed', 'cancelled', 'running']);

/** A launch in phase "running" is not busy: the game plays and other work may start. */
export function isBusy(operation: Operation | null | undefined): boolean {
  return !!operation && BUSY_PHASES.has(operation.phase);
}

export function isTracked(operation: Operation | null | undefined): operation is Operation {
  return !!operation && TRACKED_PHASES.has(operation.phase);
}

/** The operation is busy and concerns this game. */
export function isGameActive(operation: Operation | null, gameId: string | undefined): boolean {
  return isBusy(operation) && gameId !== undefined && operation?.gameId === gameId;
}

const PHASE_LABELS: Record<string, string> = {
  planning: 'Preparing',
  preparing: 'Preparing',
  runtime: 'Getting Java',
  backup: 'Backing up',
  copying: 'Copying files',
  downloading: 'Downloading',
  verifying: 'Verifying',
  extracting: 'Extracting',
  installing: 'Installing',
  launching: 'Starting Minecraft',
  authenticating: 'Signing in',
  migrating: 'Moving files',
  importing: 'Importing',
  repairing: 'Repairing',
  ready: 'Done',
  failed: 'Failed',
  cancelled: 'Cancelled',
};

/** The label shown for a phase; an unknown phase shows with its first letter in upper case. */
export function phaseLabel(phase: string): string {
  if (Object.prototype.hasOwnProperty.call(PHASE_LABELS, phase)) return PHASE_LABELS[phase] as string;
  return phase.charAt(0).toUpperCase() + phase.slice(1);
}

/** A payload that can stand as the current operation; anything else is not one. */
export function isOperation(value: unknown): value is Operation {
  if (typeof value !== 'object' || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.id === 'string' && typeof record.gameId === 'string' && typeof record.phase === 'string';
}
