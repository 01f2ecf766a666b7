/**
 * What the import screens read from the native side, checked member by member
 * (a drop's classification, an import review, other launchers' instances, a
 * game's backups), and the texts they derive from it. Pure.
 */
import { formatBytes, instanceLoaderText, progressFraction } from '../format';
import type { Operation } from '../state/operation';

type Loose = Record<string, unknown>;

function record(value: unknown): Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Loose) : {};
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0);
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : []);

export interface DropTarget {
  id: string;
  name: string;
  version: string;
  loader: string | null;
  compatible: boolean;
  /** Why the game cannot take the item; "" for a compatible one. */
  reason: string;
}

export interface NewGameProposal {
  name: string;
  version: string;
  loader: string | null;
}

/** A classification of dropped content (a file the smart drop sheet shows). */
export interface SmartDrop {
  kind: string;
  title: string;
  source: string;
  targets: DropTarget[];
  suggested: string | null;
  newGame: NewGameProposal | null;
}

export function readSmartDrop(value: unknown): SmartDrop {
  const data = record(value);
  const targets = (Array.isArray(data.targets) ? data.targets : []).flatMap((item): DropTarget[] => {
    const target = record(item);
    if (typeof target.id !== 'string' || target.id === '') return [];
    return [
      {
        id: target.id,
        name: text(target.name),
        version: text(target.version),
        loader: textOrNull(target.loader),
        compatible: target.compatible === true,
        reason: text(target.reason),
      },
    ];
  });
  const proposal = record(data.newGame);
  const newGame =
    typeof proposal.version === 'string' && proposal.version !== ''
      ? { name: text(proposal.name), version: proposal.version, loader: textOrNull(proposal.loader) }
      : null;
  return { kind: text(data.kind), title: text(data.title), source: text(data.source), targets, suggested: textOrNull(data.suggested), newGame };
}

const KIND_LABELS: Record<string, string> = {
  mod: 'Mod',
  mrpack: 'Modrinth pack',
  resource: 'Resource pack',
  shader: 'Shader pack',
  world: 'World',
};

/** The content kind as the smart drop sheet's eyebrow names it. */
export function kindLabel(kind: string): string {
  return Object.prototype.hasOwnProperty.call(KIND_LABELS, kind) ? (KIND_LABELS[kind] as string) : 'CONTENT';
}

/** The destination a smart drop starts with: the suggested game when it is one of the compatible targets. */
export function initialDestination(drop: SmartDrop): string | null {
  return drop.targets.some((target) => target.id === drop.suggested && target.compatible) ? drop.suggested : null;
}

export interface ImportReview {
  token: string;
  filename: string;
  kind: string;
  notes: string[];
  dependencies: string[];
  expandedBytes: number;
  fileCount: number;
  version: string;
  loader: string | null;
  backup: string;
  /** The player's files outside the backed-up items that the import replaces, relative to the game's folder. */
  replaces: string[];
  /** For a Modrinth pack: the paths of the files it downloads into the game, in the pack's order. */
  downloads: string[];
}

/**
 * The files a Modrinth pack's index has the import download: each entry with a path, except those
 * the client may do without ("optional") or cannot use ("unsupported").
 */
export function packDownloads(meta: unknown): string[] {
  const files = record(record(meta)['modrinth.index.json']).files;
  return (Array.isArray(files) ? files : []).flatMap((item): string[] => {
    const file = record(item);
    const client = record(file.env).client;
    if (typeof file.path !== 'string' || file.path === '' || client === 'optional' || client === 'unsupported') return [];
    return [file.path];
  });
}

/** An `inspectImport` or `modrinth` reply; null when it carries no token to confirm. */
export function readReview(value: unknown): ImportReview | null {
  const data = record(value);
  if (typeof data.token !== 'string' || data.token === '') return null;
  return {
    token: data.token,
    filename: text(data.filename),
    kind: text(data.kind),
    notes: texts(data.notes),
    dependencies: texts(data.dependencies),
    expandedBytes: count(data.expandedBytes),
    fileCount: count(data.fileCount),
    version: text(data.version),
    loader: textOrNull(data.loader),
    backup: text(data.backup),
    replaces: texts(data.replaces),
    downloads: data.kind === 'mrpack' ? packDownloads(data.meta) : [],
  };
}

/** "12 entries · up to 150 MiB". */
export function reviewedContent(review: ImportReview): string {
  return `${review.fileCount} entries · up to ${formatBytes(review.expandedBytes)}`;
}

/** One instance of another launcher. */
export interface Instance {
  source: string;
  name: string;
  version: string;
  loaderKind: string;
  loaderVersion: string | null;
  path: string;
  worlds: number;
  mods: number;
  bytes: number;
  supported: boolean;
  note: string;
}

export function readInstance(value: unknown): Instance | null {
  const data = record(value);
  if (typeof data.path !== 'string' || data.path === '') return null;
  return {
    source: text(data.source),
    name: text(data.name),
    version: text(data.version),
    loaderKind: text(data.loaderKind),
    loaderVersion: textOrNull(data.loaderVersion),
    path: data.path,
    worlds: count(data.worlds),
    mods: count(data.mods),
    bytes: count(data.bytes),
    supported: data.supported === true,
    note: text(data.note),
  };
}

/** The instances of a `migrationScan` reply. */
export function readInstances(reply: unknown): Instance[] {
  const list = record(reply).instances;
  return (Array.isArray(list) ? list : []).flatMap((item) => {
    const instance = readInstance(item);
    return instance ? [instance] : [];
  });
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** "1.20.1 · Fabric 0.15.11". */
export function instanceVersionLine(instance: Instance): string {
  return `${instance.version} · ${instanceLoaderText(instance.loaderKind, instance.loaderVersion)}`;
}

/** "2 worlds · 14 mods · 150 MiB"; an instance whose mods stay behind leaves them out. */
export function instanceContentLine(instance: Instance): string {
  const mods = instance.supported ? ` · ${plural(instance.mods, 'mod')}` : '';
  return `${plural(instance.worlds, 'world')}${mods} · ${formatBytes(instance.bytes)}`;
}

/** The name a running migration goes by: the instance's name, or its version when it has none. */
export function migrationLabel(instance: Instance): string {
  return instance.name || instance.version;
}

export interface MigrationProgress {
  line: string;
  /** 0..1; 0 while the total is unknown. */
  fraction: number;
}

/** "50.0 MiB / 150 MiB · 12 files" once the total is known, else the operation's message. */
export function migrationProgress(operation: Operation): MigrationProgress {
  const fraction = progressFraction(operation.done, operation.total);
  if (fraction === null) return { line: operation.message, fraction: 0 };
  return { line: `${formatBytes(operation.done)} / ${formatBytes(operation.total)} · ${operation.files} files`, fraction };
}

/** What a half-way import or restore of the game waits for: the backup whose restore brings it back. */
export type Recovery = 'import' | 'restore';

export interface BackupEntry {
  id: string;
  created: string;
  /** Set on the one backup that brings back a game held by an interrupted import or restore. */
  recovers: Recovery | null;
  /** Made by a restore, of what the game had just before that restore replaced it. */
  beforeRestore: boolean;
}

const recovery = (value: unknown): Recovery | null => (value === 'import' || value === 'restore' ? value : null);

/** The receipts of a `backups` reply, in its order (newest first). */
export function readBackups(reply: unknown): BackupEntry[] {
  return (Array.isArray(reply) ? reply : []).flatMap((item): BackupEntry[] => {
    const entry = record(item);
    if (typeof entry.id !== 'string' || entry.id === '') return [];
    return [{ id: entry.id, created: text(entry.created), recovers: recovery(entry.recovers), beforeRestore: entry.beforeRestore === true }];
  });
}

/** The backup that brings the game back after an interrupted import or restore, if one does. */
export function recoveringBackup(entries: readonly BackupEntry[]): BackupEntry | null {
  return entries.find((entry) => entry.recovers !== null) ?? null;
}

/** What the game's details say about the backup that brings the game back. */
export function recoveryNotice(entry: BackupEntry): string {
  return entry.recovers === 'restore'
    ? `An interrupted restore left this game between two backups. Restore backup ${entry.id} again to finish it.`
    : `An interrupted import left this game between its old and new files. Restore backup ${entry.id}, made just before the import, to bring it back.`;
}

/** A backup's time in the user's local date and time; the text as it came when it is not a time. */
export function backupTime(created: string, locale: string | undefined = undefined): string {
  const at = Date.parse(created);
  return Number.isFinite(at) ? new Date(at).toLocaleString(locale) : created;
}

/** What a Restore button asks before the restore starts. */
export function restoreQuestion(entry: BackupEntry, locale: string | undefined = undefined): string {
  return `Put this game back as it was on ${backupTime(entry.created, locale)}? What it has now is backed up first.`;
}

/** Where a game keeps its worlds: its folder under the data directory's games, named by `folder` when set, else by the id. */
export function savesPath(root: string, game: { id: string; folder: string | null }): string {
  return `${root}/games/${game.folder || game.id}/saves`;
}
