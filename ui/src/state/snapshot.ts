/**
 * The snapshot the page renders from (the reply of the op `snapshot`), the
 * fallback that stands until the first reply and for good in the browser
 * preview, and the values every screen derives from it. Members are read by
 * name; the native side sends them in key order, which nothing here relies on.
 */
import type { Operation } from './operation';

export interface Game {
  id: string;
  folder: string | null;
  name: string;
  version: string;
  loader: string | null;
  memory: number;
  width: number | null;
  height: number | null;
  jvmArgs: string[];
  installed: boolean;
  verified: string | null;
  created: string;
  lastPlayed: string | null;
  playtime: number;
  notes: string;
  tags: string[];
}

export interface Account {
  id: string;
  name: string;
  kind: 'microsoft' | 'offline' | string;
  uuid: string;
  verified?: string;
  access?: string;
  capes?: string[];
}

export interface Preferences {
  snapshots: boolean;
  setupDone: boolean;
  reducedMotion: boolean;
}

export interface Data {
  schema: number;
  games: Game[];
  accounts: Account[];
  selectedGame: string | null;
  selectedAccount: string | null;
  preferences: Preferences;
}

export interface Capabilities {
  ownership: boolean;
  singleplayer: boolean;
  lan: boolean;
  onlineServers: boolean;
  offlineServers: boolean;
  realms: boolean;
  personalSkin: boolean;
}

export interface Snapshot {
  capabilities: { microsoft?: Capabilities; offline?: Capabilities };
  configuration: { microsoft: boolean; discord: boolean; updates: boolean };
  data: Data;
  freeDisk: number;
  operation: Operation | null;
  ramMB: number;
  root: string;
  /** Running games: game id → process id. */
  running: Record<string, number>;
  version: string;
}

export const FALLBACK_SNAPSHOT: Snapshot = {
  capabilities: {},
  configuration: { microsoft: false, discord: false, updates: false },
  data: {
    schema: 1,
    games: [],
    accounts: [],
    selectedGame: null,
    selectedAccount: null,
    preferences: { snapshots: false, setupDone: false, reducedMotion: false },
  },
  freeDisk: 0,
  operation: null,
  ramMB: 8192,
  root: 'Managed by the desktop app',
  running: {},
  version: '1.9.0',
};

function pick<T extends { id: string }>(items: readonly T[], id: string | null): T | null {
  return items.find((item) => item.id === id) ?? items[0] ?? null;
}

/** The game `selectedGame` names; if it names none, the first game; with no games, null. */
export function selectedGameOf(snapshot: Snapshot): Game | null {
  return pick(snapshot.data.games, snapshot.data.selectedGame);
}

/** The account `selectedAccount` names; if it names none, the first account; with none, null. */
export function selectedAccountOf(snapshot: Snapshot): Account | null {
  return pick(snapshot.data.accounts, snapshot.data.selectedAccount);
}

export function isGameRunning(snapshot: Snapshot, gameId: string | undefined): boolean {
  return gameId !== undefined && Object.prototype.hasOwnProperty.call(snapshot.running, gameId);
}

/** At least one game runs (motion pauses while one does). */
export function anyGameRunning(snapshot: Snapshot): boolean {
  return Object.keys(snapshot.running).length > 0;
}
