/** Library records and snapshots for the mock bridge, shaped as the native side sends them. */

export function gameRecord(id: string, name: string) {
  return {
    created: '2025-01-01T00:00:00+00:00',
    folder: null,
    height: null,
    id,
    installed: true,
    jvmArgs: [],
    lastPlayed: null,
    loader: null,
    memory: 4096,
    name,
    notes: '',
    playtime: 0,
    tags: [],
    verified: null,
    version: '1.21.4',
    width: null,
  };
}

export const GAME_A = gameRecord('0b8e4a52-6c1f-4d7e-9a3b-2f6d8c1e5a70', 'Survival');
export const GAME_B = gameRecord('7c2d9f14-3e8a-4b6c-8d1f-5a9e2c7b4d36', 'Creative');

export function snapshotRecord(
  games: unknown[] = [GAME_A, GAME_B],
  selectedGame: string | null = GAME_A.id,
  running: Record<string, number> = {},
  operation: unknown = null,
) {
  return {
    capabilities: {},
    configuration: { discord: false, microsoft: false, updates: false },
    data: {
      accounts: [],
      games,
      preferences: { reducedMotion: false, setupDone: true, snapshots: false },
      schema: 1,
      selectedAccount: null,
      selectedGame,
    },
    freeDisk: 50_000_000_000,
    operation,
    ramMB: 16_384,
    root: '/home/player/.local/share/app.tolm.launcher',
    running,
    version: '1.9.0',
  };
}

export function operationRecord(change: Record<string, unknown>) {
  return { id: 'op-1', gameId: GAME_A.id, phase: 'downloading', message: '', done: 0, total: 0, files: 0, speed: 0, error: null, ...change };
}

/** The version catalog, newest first, as `versions` answers it. */
export function versionsRecord() {
  const row = (id: string, type: string, fabric: boolean, quilt: boolean) => ({ fabric, id, quilt, releaseTime: '2024-12-03T10:12:57+00:00', type });
  return {
    fabricGames: ['1.21.4', '1.20.1', '24w14a'],
    latest: { release: '1.21.4', snapshot: '24w14a' },
    quiltGames: ['1.21.4'],
    versions: [
      row('24w14a', 'snapshot', true, false),
      row('1.21.4', 'release', true, true),
      row('1.20.1', 'release', true, false),
      row('1.12.2', 'release', false, false),
      row('1.8.9', 'release', false, false),
    ],
  };
}

/** The replies a quiet desktop session gives. */
export function baseReplies() {
  return {
    snapshot: { ok: snapshotRecord() },
    crashDiagnosis: { ok: null },
    matchIssue: { ok: null },
    launcherMinimize: { ok: true },
    launcherHide: { ok: true },
    launcherRestore: { ok: true },
    setTheme: { ok: true },
    setCloseToTray: { ok: true },
    trayStatus: { ok: true },
    newsFeed: { ok: { cached: false, fetchedAt: '2025-06-15T12:00:00+00:00', items: [] } },
    servers: { ok: { custom: [], featured: [] } },
    serverPing: { ok: {} },
    mediaNow: { ok: { active: false } },
    versions: { ok: versionsRecord() },
    content: { ok: [] },
    backups: { ok: [] },
    migrationScan: { ok: { instances: [] } },
    log: { ok: '' },
    knownIssues: { ok: { issues: [], schema: 1 } },
    reports: { ok: [] },
  };
}
