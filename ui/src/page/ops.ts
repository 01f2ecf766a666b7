/**
 * Every op the native dispatcher answers, with the arguments it takes and the reply it gives. A
 * reply typed `unknown` is one the page checks member by member through a reader of its own (the
 * reader named beside it), because its shape varies or reaches the page from files on disk. The
 * few ops the page never calls are marked so; they stand here so that the table is the
 * dispatcher's whole interface and `OP_NAMES` can be held to the native rows.
 */
import type {
  CategoryEntry,
  ContentEntry,
  ContentVersion,
  InstalledItem,
  Kind,
  Plan,
  ProjectPage,
  Provider,
  SearchReply,
  UpdateEntry,
} from '../discover/model';
import type { TrayStatus } from '../frame/tray-status';
import type { SkinPayload } from '../skins/skin-model';
import type { DiscoverFilters } from '../settings/local-prefs';
import type { OperationKind } from '../state/operation';
import type { Game, Snapshot } from '../state/snapshot';
import type { ReportForm } from '../support/report-form';

/** The arguments of an op that takes none. */
type None = Record<string, never>;
type GameId = { id: string };

/** The search a Discover list sends; `offset` pages on through the same results. */
export interface SearchArgs {
  provider: Provider;
  kind: Kind;
  query: string;
  sort: DiscoverFilters['sort'];
  offset: number;
  gameId: string;
  categories: string[];
  compatible: boolean;
  version: string;
  loader: DiscoverFilters['loader'];
}

/** One project of a provider, as the content ops name it. */
export interface ProjectArgs {
  provider: Provider;
  kind: Kind;
  id: string | null;
}

/** What a dropped path turned out to be; only these members are read. */
export interface DropClassification {
  kind?: unknown;
  instance?: unknown;
}

export interface GameSettingsArgs {
  id: string;
  name: string;
  memory: number;
  width?: number | null;
  height?: number | null;
  /** Left out, the game keeps its options. */
  jvmArgs?: string[];
  notes?: string;
  tags?: string[];
}

export interface OpTable {
  snapshot: { args: None; reply: Snapshot };
  matchIssue: { args: { message: string }; reply: unknown /* readKnownIssue */ };
  crashDiagnosis: { args: GameId; reply: unknown /* shown as it is */ };
  dismissCrash: { args: GameId; reply: unknown };
  launcherHide: { args: None; reply: unknown };
  launcherMinimize: { args: None; reply: unknown };
  launcherRestore: { args: None; reply: unknown };
  trayStatus: { args: TrayStatus; reply: unknown };
  setTheme: { args: { dark: boolean }; reply: unknown };
  setCloseToTray: { args: { on: boolean }; reply: unknown };
  /** Not called by the page, which reads the news through `newsFeed`. */
  news: { args: None; reply: unknown };
  newsFeed: { args: None; reply: unknown /* readFeed */ };
  patchNotes: { args: { path: string }; reply: unknown /* bodyOf */ };
  servers: { args: None; reply: unknown /* customRows */ };
  serverAdd: { args: { name: string; address: string }; reply: unknown /* customRows */ };
  serverRemove: { args: { address: string }; reply: unknown /* customRows */ };
  serverPing: { args: { addresses: string[] }; reply: unknown /* mergeStatuses */ };
  musicLink: { args: { url: string }; reply: unknown /* readMusicLinkReply */ };
  openMusicLink: { args: { url: string }; reply: unknown };
  /** Not called by the page, which opens Spotify through `openMusicApp`. */
  openSpotify: { args: None; reply: unknown };
  openMusicApp: { args: { app: 'spotify' | 'ytmusic' }; reply: unknown };
  mediaNow: { args: { prefer: 'any' }; reply: unknown /* readMediaNow */ };
  mediaControl: { args: { prefer: 'any'; action: 'toggle' | 'next' | 'previous' }; reply: unknown };
  cancel: { args: None; reply: unknown };
  selectGame: { args: GameId; reply: unknown };
  install: { args: GameId; reply: unknown };
  launch: { args: GameId & { server?: string }; reply: unknown };
  stop: { args: GameId; reply: unknown };
  duplicate: { args: GameId; reply: unknown };
  openFolder: { args: { id?: string }; reply: unknown };
  log: { args: GameId; reply: unknown /* shown as text */ };
  doctor: { args: GameId; reply: unknown /* readCheckRows */ };
  classifyDrop: { args: { source: string }; reply: DropClassification | null };
  inspectImport: { args: { id: string; source: string }; reply: unknown /* readReview */ };
  modrinth: { args: { id: string; url: string }; reply: unknown /* readReview */ };
  applyImport: { args: { token: string }; reply: unknown };
  migrationScan: { args: { folder?: string }; reply: unknown /* readInstances */ };
  migrateInstance: { args: { path: string; worldsOnly: boolean }; reply: unknown };
  backup: { args: GameId; reply: unknown };
  restore: { args: { id: string; backup: string }; reply: unknown };
  backups: { args: GameId; reply: unknown /* readBackups */ };
  versions: { args: None; reply: { versions?: Array<{ id: string; type: string }> } | null /* readCatalog */ };
  fabric: { args: { version: string }; reply: unknown /* readLoaderBuilds */ };
  quilt: { args: { version: string }; reply: unknown /* readLoaderBuilds */ };
  /** Not called by the page, which reads the loaders' game versions from the `versions` rows. */
  fabricGames: { args: None; reply: string[] };
  /** Not called by the page. */
  quiltGames: { args: None; reply: string[] };
  /** Not called by the page: the loader service's own list, as fetched. */
  fabricLoaders: { args: None; reply: unknown };
  /** Not called by the page. */
  quiltLoaders: { args: None; reply: unknown };
  plan: { args: { version: string; loader: string | null }; reply: unknown /* readPlan */ };
  createGame: { args: { name: string; version?: string; loader?: string | null; memory?: number }; reply: Game };
  deleteGame: { args: { id: string; name: string }; reply: unknown };
  gameSettings: { args: GameSettingsArgs; reply: unknown };
  preferences: { args: { snapshots: boolean }; reply: unknown };
  storageUsage: { args: None; reply: unknown /* readUsage */ };
  migrateStorage: { args: { destination: string }; reply: unknown };
  cleanCache: { args: None; reply: unknown };
  restart: { args: None; reply: unknown };
  signIn: { args: None; reply: unknown };
  offlineAccount: { args: { name: string }; reply: unknown };
  selectAccount: { args: GameId; reply: unknown };
  removeAccount: { args: GameId; reply: unknown };
  accountSkin: { args: GameId; reply: unknown /* isPngDataUrl */ };
  skinStudio: { args: None; reply: unknown /* lookFromStudio */ };
  skinImport: { args: { path: string }; reply: unknown /* readImported */ };
  skinOnline: { args: { input: string }; reply: unknown /* readOnline */ };
  skinSave: { args: SkinPayload; reply: unknown };
  /** Not called by the page: `skinSave` already brings every game's skin pack up to date. */
  skinSync: { args: None; reply: true };
  skinWardrobe: { args: None; reply: unknown /* readWardrobe */ };
  skinApply: { args: SkinPayload; reply: unknown };
  capeApply: { args: { id: string }; reply: unknown };
  content: { args: GameId; reply: ContentEntry[] };
  toggleContent: { args: { id: string; path: string }; reply: unknown };
  removeContent: { args: { id: string; path: string }; reply: unknown };
  discoverProviders: { args: None; reply: { curseforge?: unknown; modrinth?: unknown } | null };
  setCurseforgeKey: { args: { key: string }; reply: { curseforge?: unknown; modrinth?: unknown } | null };
  discoverCategories: { args: { provider: Provider; kind: Kind }; reply: CategoryEntry[] };
  discoverSearch: { args: SearchArgs; reply: SearchReply | null };
  discoverProject: { args: ProjectArgs; reply: ProjectPage };
  discoverVersions: { args: ProjectArgs & { gameId: string }; reply: ContentVersion[] };
  discoverPlan: { args: ProjectArgs & { gameId: string; versionId: string }; reply: Plan };
  discoverInstalled: { args: { gameId: string }; reply: InstalledItem[] };
  discoverInstall: {
    args: ProjectArgs & { gameId: string; versionId?: string };
    reply: { message?: string; notes?: string[] } | null;
  };
  discoverModpack: { args: Omit<ProjectArgs, 'kind'> & { versionId?: string }; reply: { path?: unknown } | null };
  discoverUpdates: { args: { gameId: string }; reply: UpdateEntry[] };
  discoverUpdate: {
    args: { gameId: string; path: string; versionId: string | null; title: string | null; icon: string | null };
    reply: { message?: string } | null;
  };
  openLink: {
    args: { kind: 'project' | 'news'; url: string } | { kind: 'discord' } | { kind: 'email'; subject?: string; body?: string };
    reply: unknown;
  };
  knownIssues: { args: None; reply: unknown /* readKnownIssues */ };
  reports: { args: None; reply: unknown /* an array of index records, read member by member */ };
  reportPreview: { args: ReportForm; reply: unknown /* readReport */ };
  exportReport: { args: ReportForm; reply: unknown /* the saved archive's path */ };
  /** Not called by the page: the running program's own signature check. */
  verifyApp: { args: None; reply: unknown };
}

export type OpName = keyof OpTable;

/**
 * Every op name once, in the order of the dispatcher's rows (grouped by the subsystem that owns
 * them). Typed as a record of every `OpName`, so the compiler refuses a name missing from the
 * table or one the table lacks; the page's and the native tests hold it to the native rows.
 */
const LISTED: Record<OpName, true> = {
  // Library state and storage.
  selectGame: true, createGame: true, gameSettings: true, deleteGame: true, preferences: true, cleanCache: true,
  storageUsage: true, migrateStorage: true, openFolder: true,
  // The shell: snapshot, window and tray, links.
  snapshot: true, cancel: true, restart: true, trayStatus: true, setCloseToTray: true, setTheme: true,
  launcherHide: true, launcherRestore: true, launcherMinimize: true, openLink: true,
  // Versions, install and launch.
  versions: true, fabric: true, quilt: true, fabricGames: true, quiltGames: true, fabricLoaders: true,
  quiltLoaders: true, plan: true, install: true, launch: true, stop: true, doctor: true, log: true, duplicate: true,
  // Accounts and skins.
  signIn: true, offlineAccount: true, selectAccount: true, removeAccount: true, accountSkin: true, skinStudio: true,
  skinSave: true, skinSync: true, skinApply: true, capeApply: true, skinImport: true, skinOnline: true,
  skinWardrobe: true,
  // Content and discovery.
  discoverCategories: true, discoverSearch: true, discoverProject: true, discoverVersions: true, discoverPlan: true,
  discoverInstall: true, discoverUpdate: true, discoverModpack: true, discoverUpdates: true,
  discoverInstalled: true, discoverProviders: true, setCurseforgeKey: true, content: true, toggleContent: true,
  removeContent: true,
  // Imports, backups and migration.
  classifyDrop: true, inspectImport: true, modrinth: true, applyImport: true, backup: true, restore: true,
  backups: true, migrationScan: true, migrateInstance: true,
  // Diagnostics.
  reportPreview: true, exportReport: true, reports: true, knownIssues: true, matchIssue: true,
  crashDiagnosis: true, dismissCrash: true, verifyApp: true,
  // News, servers and music.
  news: true, newsFeed: true, patchNotes: true, servers: true, serverAdd: true, serverRemove: true,
  serverPing: true, musicLink: true, openMusicLink: true, openSpotify: true, openMusicApp: true, mediaNow: true,
  mediaControl: true,
};

export const OP_NAMES: readonly OpName[] = Object.keys(LISTED) as OpName[];
export type OpArgs<K extends OpName> = OpTable[K]['args'];
export type OpReply<K extends OpName> = OpTable[K]['reply'];

/** The argument list of a call of `K`: the arguments may be left out when the op needs none. */
export type OpCallArgs<K extends OpName> = None extends OpArgs<K> ? [args?: OpArgs<K>] : [args: OpArgs<K>];

/** A typed op call, as `PageController.callOp` makes it. */
export type OpCall = <K extends OpName>(op: K, ...args: OpCallArgs<K>) => Promise<OpReply<K>>;

/**
 * The ops that start a long operation, and what each operation is: the starters, which answer at
 * once, and the content installs, which answer when they end.
 */
const OPERATION_KINDS: Partial<Record<OpName, OperationKind>> = {
  install: 'install',
  launch: 'launch',
  duplicate: 'duplicate',
  applyImport: 'import',
  backup: 'backup',
  restore: 'restore',
  migrateInstance: 'migration',
  cleanCache: 'cleanCache',
  migrateStorage: 'storage',
  signIn: 'signIn',
  removeContent: 'removeContent',
  discoverInstall: 'content',
  discoverUpdate: 'update',
  discoverModpack: 'modpack',
};

/** What the operation an op starts is (a launch into a server is a join); null for an op that starts none. */
export function operationKind(op: OpName, args: unknown): OperationKind | null {
  const kind = OPERATION_KINDS[op] ?? null;
  const server = (args as { server?: unknown } | null)?.server;
  return kind === 'launch' && typeof server === 'string' ? 'join' : kind;
}
