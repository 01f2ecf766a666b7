/**
 * Pictures of the frame's screens as a player sees them, at the smallest and at a large window, in
 * both themes: test-results/frame-screens/<screen>-<width>-<theme>.png. Each picture also checks
 * that nothing of the screen runs past the window's width.
 */
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { count, desktop } from './support/desktop';
import { GAME_A, GAME_B, operationRecord, snapshotRecord } from './support/fixtures';
import type { MockHandle } from './support/mock-bridge';
import { pictureSettled } from './support/page';

const FOLDER = fileURLToPath(new URL('../test-results/frame-screens/', import.meta.url));
const SIZES = [
  { width: 960, height: 600 },
  { width: 1920, height: 1080 },
] as const;
const THEMES = ['light', 'dark'] as const;

const NO_MAIL_APP = 'No email app is set up on this computer. Write to support@tolm.app from the email you use.';
const SUMMARY = '**TOLM report** TOLM-AB12-C3\n**Type:** Crash on launch\n**Game:** 1.21.4 · Vanilla';
const LOG = Array.from({ length: 120 }, (_, line) => `[12:00:${String(line % 60).padStart(2, '0')}] [main/INFO]: Loading part ${line}`).join('\n');

const REPLIES = {
  openLink: { error: NO_MAIL_APP, reason: 'no-handler' },
  exportReport: { ok: '/home/player/.local/share/app.tolm.launcher/reports/TOLM-AB12-C3.zip' },
  reportPreview: { ok: { files: { 'latest.log': LOG, 'summary.md': SUMMARY, 'system.json': '{}' }, id: 'TOLM-AB12-C3', summary: SUMMARY } },
  knownIssues: { ok: { issues: [{ id: 'skins', status: 'investigating', title: 'Skins stay blank after a restore', workaround: 'Apply the skin again.' }], schema: 1 } },
  reports: { ok: [{ date: '2026-12-01T10:00:00+00:00', id: 'TOLM-9ZX1-Q2', type: 'Crash on launch' }] },
  install: { ok: { started: true } },
  snapshot: { ok: snapshotRecord([GAME_A, { ...GAME_B, installed: false }], GAME_B.id) },
};

const ALEX = { id: 'acc-ms', kind: 'microsoft', name: 'Alex', uuid: 'u2' };

/** A player with an account, and a server of their own whose join fails. */
function joinFails() {
  const snapshot = snapshotRecord([GAME_A], GAME_A.id);
  return {
    snapshot: { ok: { ...snapshot, data: { ...snapshot.data, accounts: [ALEX], selectedAccount: ALEX.id } } },
    launch: { error: 'Java could not start.' },
    servers: { ok: { custom: [{ added: '2026-11-01T09:00:00+00:00', address: 'mine.example', name: 'Mine' }], featured: [] } },
    serverPing: { ok: {} },
  };
}

/** The screens, each reached from a freshly opened page, with the replies it needs besides the common ones. */
const SCREENS: Array<[string, (page: Page, mock: MockHandle) => Promise<void>, Record<string, unknown>?]> = [
  [
    'help-email-failure',
    async (page) => {
      await page.keyboard.press('F1');
      await page.getByRole('button', { name: /^Email the TOLM team/ }).click();
      await page.getByRole('alert').getByText(NO_MAIL_APP).waitFor();
    },
  ],
  [
    'report-sheet-no-mail-app',
    async (page) => {
      await page.keyboard.press('F1');
      await page.getByRole('button', { name: /^Report a problem/ }).click();
      const sheet = page.getByRole('dialog', { name: 'Report a problem' });
      await sheet.locator('details summary', { hasText: 'latest.log' }).click();
      await sheet.getByRole('button', { name: 'Email report' }).click();
      await sheet.getByText(/^The report is saved at/).waitFor();
    },
  ],
  [
    'whats-new-without-feed',
    async (page) => {
      await page.keyboard.press('F1');
      await page.getByRole('button', { name: /^What's new/ }).click();
      await page.getByRole('dialog', { name: "What's new" }).getByText("Updates aren't set up in this build.").waitFor();
    },
  ],
  [
    'downloads-this-session',
    async (page, mock) => {
      await page.keyboard.press('Control+Enter');
      await expect.poll(() => count(mock, 'install')).toBe(1);
      await mock.emit('operation', operationRecord({ id: GAME_B.id, gameId: GAME_B.id, phase: 'downloading', done: 300_000_000, total: 600_000_000 }));
      await mock.emit('operation', operationRecord({ id: GAME_B.id, gameId: GAME_B.id, phase: 'ready', message: 'Installation verified.', done: 600_000_000, total: 600_000_000 }));
      await page.locator('[data-place="downloads"]').click();
      await page.locator('.download-entry').waitFor();
    },
  ],
  [
    'drawer-over-home',
    async (page) => {
      await page.getByRole('button', { name: 'Manage', exact: true }).click();
      await page.getByRole('dialog', { name: 'Creative' }).waitFor();
    },
  ],
  [
    'palette',
    async (page) => {
      await page.keyboard.press('Control+k');
      await page.getByRole('dialog', { name: 'Search actions and games' }).getByRole('button', { name: /^Report a problem/ }).waitFor();
    },
  ],
  [
    'servers-join-failure',
    async (page) => {
      await page.keyboard.press('Alt+4');
      await page.getByRole('button', { name: 'Join Mine', exact: true }).click();
      await page.getByRole('alert').getByText('Java could not start.').waitFor();
    },
    joinFails(),
  ],
  [
    'skip-link',
    async (page) => {
      await page.keyboard.press('Tab');
      await page.getByRole('button', { name: 'Skip to main content' }).waitFor();
    },
  ],
];

describe('the frame’s screens', () => {
  mkdirSync(FOLDER, { recursive: true });
  for (const theme of THEMES) {
    it.each(SCREENS)(`%s, in the ${theme} theme, fits the window at every size`, async (name, reach, replies) => {
      for (const size of SIZES) {
        const { page, mock } = await desktop({ replies: { ...REPLIES, ...replies }, localStorage: { tolm_theme: theme } });
        await page.setViewportSize(size);
        await reach(page, mock);
        const width = await pictureSettled(page, `${FOLDER}${name}-${size.width}-${theme}.png`);
        expect(width, `${name} at ${size.width}`).toBeLessThanOrEqual(size.width);
        await page.context().close();
      }
    });
  }
});
