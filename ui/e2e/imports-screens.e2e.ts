/**
 * Pictures of the import screens as a player sees them, at the smallest and at a large window, in
 * both themes: test-results/imports-screens/<screen>-<width>-<theme>.png. Each picture also checks
 * that nothing of the screen runs past the window's width.
 */
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { desktop } from './support/desktop';
import { GAME_A, operationRecord, snapshotRecord } from './support/fixtures';
import type { MockHandle } from './support/mock-bridge';
import { pictureSettled } from './support/page';

const FOLDER = fileURLToPath(new URL('../test-results/imports-screens/', import.meta.url));
const SIZES = [
  { width: 960, height: 600 },
  { width: 1920, height: 1080 },
] as const;
const THEMES = ['light', 'dark'] as const;
const MIB = 1024 * 1024;
const RUN_ID = 'run-1';

function instance(name: string, change: Record<string, unknown> = {}) {
  return {
    bytes: 150 * MIB,
    gameDir: `/home/player/.local/share/PrismLauncher/instances/${name}/minecraft`,
    loaderKind: 'fabric',
    loaderVersion: '0.16.9',
    memory: null,
    mods: 14,
    name,
    note: 'Worlds, mods, configs, packs and settings are copied.',
    path: `/home/player/.local/share/PrismLauncher/instances/${name}`,
    source: 'Prism Launcher',
    supported: true,
    version: '1.21.4',
    worlds: 2,
    ...change,
  };
}

const INSTANCES = [
  instance('Forged', {
    loaderKind: 'forge',
    loaderVersion: '47.2.0',
    note: "Forge isn't supported by TOLM. You can bring the worlds, packs and settings into a vanilla game; the mods stay behind.",
    supported: false,
  }),
  instance('Alpha'),
  instance('Pals', { loaderKind: 'vanilla', loaderVersion: null, mods: 0, note: 'Worlds, packs, settings and any mods or configs it holds are copied.' }),
];
const LINKED = '/home/player/.local/share/PrismLauncher/instances/Forged/minecraft/saves/Linked';

const PACK_REVIEW = {
  backup: 'A verified backup of existing content is made before changes.',
  dependencies: [],
  expandedBytes: 48 * MIB,
  fileCount: 212,
  filename: 'Fabulously Optimized 6.4.mrpack',
  fingerprint: 'b'.repeat(64),
  gameId: GAME_A.id,
  kind: 'mrpack',
  loader: 'fabric:0.16.9',
  meta: {
    'modrinth.index.json': {
      files: ['sodium-fabric-0.6.5', 'iris-1.8.1', 'lithium-0.14.3', 'entityculling-1.7.2', 'modmenu-13.0.0', 'zoomify-2.14.0'].map((mod, index) => ({
        downloads: [`https://cdn.modrinth.com/data/${index}/versions/1/${mod}.jar`],
        env: { client: index === 5 ? 'optional' : 'required', server: 'optional' },
        path: `mods/${mod}.jar`,
      })),
      formatVersion: 1,
      game: 'minecraft',
    },
  },
  notes: ['Client-supported pack files and overrides will be copied. Optional client files are skipped.'],
  replaces: ['config/sodium-options.json'],
  source: '/home/player/Downloads/Fabulously Optimized 6.4.mrpack',
  token: '0f9e8d7c-6b5a-4938-8271-605f4e3d2c1b',
  version: '1.21.4',
};

const BACKUPS = [
  { beforeRestore: true, created: '2026-12-17T18:31:00+00:00', game: GAME_A.id, id: '20261217-183100-cccc3333', schema: 1 },
  { created: '2026-12-17T18:20:00+00:00', game: GAME_A.id, id: '20261217-182000-bbbb2222', schema: 1 },
  { created: '2026-12-16T09:05:00+00:00', game: GAME_A.id, id: '20261216-090500-aaaa1111', schema: 1 },
];

const REPLIES = {
  snapshot: { ok: snapshotRecord(undefined, undefined, {}, operationRecord({ id: RUN_ID, phase: 'ready', message: 'Installation verified. Your world is ready.' })) },
  migrationScan: { ok: { instances: INSTANCES } },
  migrateInstance: { ok: { started: true } },
  classifyDrop: { ok: { kind: 'launcher', title: 'Fabulously Optimized 6.4.mrpack' } },
  inspectImport: { ok: PACK_REVIEW },
  backups: { ok: BACKUPS },
};

const openHub = async (page: Page) => {
  await page.getByRole('region', { name: 'Other launchers' }).getByRole('button', { name: 'Bring your games' }).click();
  await page.getByRole('dialog', { name: 'Bring your games' }).getByRole('heading', { name: 'Alpha' }).waitFor();
};

const openBackups = async (page: Page) => {
  await page.getByRole('region', { name: 'Selected game' }).getByRole('button', { name: 'Manage' }).click();
  const drawer = page.getByRole('dialog', { name: GAME_A.name });
  await drawer.getByRole('tab', { name: 'Backups' }).click();
  await drawer.locator('.backup-mark').waitFor();
  return drawer;
};

/** The screens, each reached from a freshly opened page. */
const SCREENS: Array<[string, (page: Page, mock: MockHandle) => Promise<void>]> = [
  [
    'hub-failure',
    async (page, mock) => {
      await openHub(page);
      const hub = page.getByRole('dialog', { name: 'Bring your games' });
      await hub.getByRole('button', { name: 'Import worlds' }).click();
      const failed = operationRecord({ id: RUN_ID, gameId: '', phase: 'failed', error: `${LINKED} contains a link or junction. TOLM copies only real files; remove the link and try again.` });
      await mock.emit('operation', operationRecord({ id: RUN_ID, gameId: '', phase: 'planning', message: 'Preparing operation' }));
      // The snapshot read that follows the end carries it, as the native side's does.
      await mock.setReply('snapshot', { ok: snapshotRecord(undefined, undefined, {}, failed) });
      await mock.emit('operation', failed);
      await hub.getByRole('alert').waitFor();
    },
  ],
  [
    'hub-copying',
    async (page, mock) => {
      await openHub(page);
      const hub = page.getByRole('dialog', { name: 'Bring your games' });
      await hub.getByRole('button', { name: 'Import', exact: true }).first().click();
      await mock.emit('operation', operationRecord({ id: RUN_ID, gameId: '', phase: 'planning', message: 'Preparing operation' }));
      await mock.emit('operation', operationRecord({ id: RUN_ID, gameId: '', phase: 'copying', done: 50 * MIB, total: 150 * MIB, files: 12 }));
      await hub.getByText('Copying Alpha').waitFor();
    },
  ],
  [
    'review-pack',
    async (page, mock) => {
      await mock.emit('drop-paths', [PACK_REVIEW.source]);
      await page.getByRole('dialog', { name: 'Review import' }).getByRole('heading', { name: 'Downloads from Modrinth' }).waitFor();
    },
  ],
  [
    'import-sheet-list',
    async (page) => {
      await page.getByRole('region', { name: 'Selected game' }).getByRole('button', { name: 'Manage' }).click();
      const drawer = page.getByRole('dialog', { name: GAME_A.name });
      await drawer.getByRole('tab', { name: 'Mods & packs' }).click();
      await drawer.getByRole('button', { name: 'Add content' }).click();
      const sheet = page.getByRole('dialog', { name: 'Install' });
      await sheet.getByRole('button', { name: 'Target game' }).click();
      await sheet.getByRole('listbox', { name: 'Target game' }).waitFor();
    },
  ],
  ['backups-marked', async (page) => void (await openBackups(page))],
  [
    'restore-question',
    async (page) => {
      const drawer = await openBackups(page);
      await drawer.locator('.backup-row').nth(2).getByRole('button', { name: 'Restore' }).click();
      await drawer.getByRole('button', { name: 'Back up and restore' }).waitFor();
    },
  ],
  [
    'drop-overlay',
    async (page) => {
      await page.evaluate(() => window.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true })));
      await page.getByText('Drop to review.').waitFor();
    },
  ],
];

describe('the import screens', () => {
  mkdirSync(FOLDER, { recursive: true });
  for (const theme of THEMES) {
    it.each(SCREENS)(`%s, in the ${theme} theme, fits the window at every size`, async (name, reach) => {
      for (const size of SIZES) {
        const { page, mock } = await desktop({ replies: REPLIES, localStorage: { tolm_theme: theme } });
        await page.setViewportSize(size);
        await reach(page, mock);
        const width = await pictureSettled(page, `${FOLDER}${name}-${size.width}-${theme}.png`);
        expect(width, `${name} at ${size.width}`).toBeLessThanOrEqual(size.width);
        await page.context().close();
      }
    });
  }
});
