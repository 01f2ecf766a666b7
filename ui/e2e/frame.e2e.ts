import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { count, desktop } from './support/desktop';
import { GAME_A, GAME_B, gameRecord, operationRecord, snapshotRecord } from './support/fixtures';
import type { MockHandle } from './support/mock-bridge';
import { NO_PROBLEMS, openPage, pageTimePasses, twoFrames } from './support/page';

const GAME_C = gameRecord('3d7f0c2a-8b41-4e6d-9f35-1a2b3c4d5e6f', 'Skyblock');
const GAME_D = gameRecord('9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d', 'Hardcore');
const FOUR_GAMES = [GAME_A, GAME_B, GAME_C, GAME_D];

async function selections(mock: MockHandle): Promise<unknown[]> {
  return (await mock.calls()).filter((call) => call.op === 'selectGame').map((call) => call.args);
}

async function commands(mock: MockHandle, prefix: string): Promise<string[]> {
  return (await mock.calls()).map((call) => call.command).filter((command) => command.startsWith(prefix));
}

const dialog = (page: Page, name: string) => page.getByRole('dialog', { name });

const NOT_BUILT = "This part of TOLM isn't available in this build yet.";

/** The page's settling time after a page change, with a margin. */
const SETTLE_MS = 600;

describe('the title bar', () => {
  it('moves the window, sends the window buttons to the shell and names Restore while maximized', async () => {
    const { page, mock, problems } = await desktop({ maximized: true });
    expect(await page.locator('html').getAttribute('data-frame')).toBe('true');
    const bar = page.locator('.titlebar');
    expect(await bar.boundingBox()).toMatchObject({ height: 36 });

    await page.getByRole('button', { name: 'Restore' }).waitFor();
    await bar.click({ position: { x: 200, y: 18 } });
    await page.getByRole('button', { name: 'Minimize' }).click();
    await page.getByRole('button', { name: 'Restore' }).click();
    await page.getByRole('button', { name: 'Close', exact: true }).click();
    expect(await commands(mock, 'window.')).toEqual(['window.startDragging', 'window.minimize', 'window.toggleMaximize', 'window.close']);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('is absent in the browser preview', async () => {
    const { page } = await openPage('/');
    await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
    expect(await page.locator('.titlebar').count()).toBe(0);
    expect(await page.locator('html').getAttribute('data-frame')).toBeNull();
  });
});

describe('keyboard shortcuts', () => {
  it('open the palette on Ctrl+F and Ctrl+K with the query cleared, and suppress the web view’s find', async () => {
    const { page, problems } = await desktop();
    await page.evaluate(() => {
      (window as unknown as { prevented: string[] }).prevented = [];
      window.addEventListener('keydown', (event) => {
        if (event.defaultPrevented) (window as unknown as { prevented: string[] }).prevented.push(event.key);
      });
    });
    const palette = dialog(page, 'Search actions and games');
    const field = page.getByPlaceholder("Search TOLM's actions and your games");

    await page.keyboard.press('Control+f');
    await palette.waitFor();
    await field.fill('skins');
    expect(await page.locator('.palette-entry').allTextContents()).toEqual(['Skins and capes']);
    await page.keyboard.press('Escape');
    await palette.waitFor({ state: 'detached' });

    await page.keyboard.press('Control+k');
    await palette.waitFor();
    expect(await field.inputValue()).toBe('');
    expect(await page.evaluate(() => (window as unknown as { prevented: string[] }).prevented)).toEqual(['f', 'k']);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('select games by stored position, and Ctrl+5 with four games does nothing', async () => {
    const snapshot = snapshotRecord([GAME_C, GAME_A, GAME_D, GAME_B], GAME_D.id);
    const { page, mock } = await desktop({ replies: { snapshot: { ok: snapshot }, selectGame: { ok: snapshot } } });
    await page.keyboard.press('Control+5');
    await page.keyboard.press('Control+1');
    await expect.poll(() => selections(mock)).toEqual([{ id: GAME_C.id }]);
  });

  it('step through the games with the arrows, wrapping, but not in a text field or with a sheet open', async () => {
    const snapshot = snapshotRecord(FOUR_GAMES, GAME_D.id);
    const { page, mock } = await desktop({ replies: { snapshot: { ok: snapshot }, selectGame: { ok: snapshot } } });
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => selections(mock)).toEqual([{ id: GAME_A.id }]);

    await page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'probe';
      document.body.append(field);
      field.focus();
    });
    await page.keyboard.press('ArrowLeft');
    await page.evaluate(() => document.getElementById('probe')?.remove());

    await page.keyboard.press('Control+n');
    await dialog(page, 'Create a game').waitFor();
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Escape');
    await dialog(page, 'Create a game').waitFor({ state: 'detached' });
    await page.keyboard.press('ArrowLeft');
    await expect.poll(() => selections(mock)).toEqual([{ id: GAME_A.id }, { id: GAME_C.id }]);
  });

  it('navigate with Alt+digits, Ctrl+, and F1, closing the open sheet', async () => {
    const { page } = await desktop();
    await page.keyboard.press('Alt+3');
    await page.getByRole('heading', { level: 1, name: 'Discover' }).waitFor();
    await page.keyboard.press('Control+n');
    await dialog(page, 'Create a game').waitFor();
    await page.keyboard.press('Control+,');
    await page.getByRole('heading', { level: 1, name: 'Settings.' }).waitFor();
    expect(await page.getByRole('dialog').count()).toBe(0);
    await page.keyboard.press('F1');
    await page.getByRole('heading', { level: 1, name: 'Help' }).waitFor();
    expect(await page.locator('.key-legend-row').allTextContents()).toContain('Ctrl 1–9Select a game');
  });
});

describe('the command palette', () => {
  it('runs the first shown entry on Enter and a clicked entry, closing itself first', async () => {
    const { page, mock } = await desktop({ replies: { selectGame: { ok: snapshotRecord() } } });
    await page.getByRole('button', { name: 'Search actions & games' }).click();
    await page.keyboard.type('sett');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { level: 1, name: 'Settings.' }).waitFor();
    expect(await page.getByRole('dialog').count()).toBe(0);

    await page.keyboard.press('Control+k');
    await page.getByRole('button', { name: 'Switch to Creative' }).click();
    await expect.poll(() => selections(mock)).toEqual([{ id: GAME_B.id }]);
    expect(await page.getByRole('dialog').count()).toBe(0);
  });

  it('shows beside each entry only a key that opens it', async () => {
    const { page } = await desktop();
    await page.keyboard.press('Control+k');
    const entry = (name: string) => dialog(page, 'Search actions and games').getByRole('button', { name: new RegExp(`^${name}`) });
    await entry('Report a problem').waitFor();
    expect(await entry('Report a problem').locator('kbd').count()).toBe(0);
    expect(await entry('Settings').locator('kbd').textContent()).toBe('Ctrl ,');
  });

  it('stays at a fixed top while its list shrinks, and marks the entry Enter runs', async () => {
    const { page } = await desktop();
    await page.keyboard.press('Control+k');
    const palette = dialog(page, 'Search actions and games');
    await palette.waitFor();
    const entries = page.locator('.palette-entry');
    const marked = () => page.locator('.palette-entry[data-enter="true"] span').allTextContents();
    expect(await entries.count()).toBe(9);
    expect(await marked()).toEqual(['Play Survival']);
    const top = (await palette.boundingBox())?.y;

    await page.keyboard.type('skins');
    await expect.poll(() => entries.count()).toBe(1);
    expect((await palette.boundingBox())?.y).toBe(top);
    expect(await marked()).toEqual(['Skins and capes']);

    // In the list Enter runs the focused entry, which its focus ring shows instead.
    await page.keyboard.press('ArrowDown');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Skins and capes');
    expect(await marked()).toEqual([]);
  });
});

describe('sheets and the drawer', () => {
  it('draw no focus ring round a sheet that has no field to focus', async () => {
    const { page } = await desktop();
    await page.locator('.account-button').focus();
    await page.keyboard.press('Enter');
    const sheet = dialog(page, 'Accounts');
    await sheet.waitFor();
    expect(
      await sheet.evaluate((element) => [element === document.activeElement, element.matches(':focus-visible'), getComputedStyle(element).outlineStyle]),
    ).toEqual([true, true, 'none']);
  });

  it('dim the page beside the drawer, never the sidebar, whose brand stays whole', async () => {
    const { page } = await desktop();
    await page.getByRole('button', { name: 'Manage', exact: true }).click();
    await dialog(page, 'Survival').waitFor();
    const sidebar = await page.locator('.sidebar').boundingBox();
    const overlay = await page.locator('.drawer-overlay').boundingBox();
    expect(overlay?.x).toBe((sidebar?.x ?? 0) + (sidebar?.width ?? 0));
    const brand = await page.locator('.brand').boundingBox();
    const onTop = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x as number, y as number)?.closest('.brand') !== null,
      [(brand?.x ?? 0) + (brand?.width ?? 0) / 2, (brand?.y ?? 0) + (brand?.height ?? 0) / 2],
    );
    expect(onTop).toBe(true);
  });

  it('open the drawer below the title bar, whose window buttons stay clickable', async () => {
    const { page, mock } = await desktop();
    await mock.emit('game-failure', 'Minecraft closed unexpectedly.');
    await page.getByRole('button', { name: 'View log' }).click();
    const drawer = dialog(page, 'Survival');
    await drawer.waitFor();
    const bar = await page.locator('.titlebar').boundingBox();
    const panel = await drawer.boundingBox();
    expect(panel?.y).toBe((bar?.y ?? 0) + (bar?.height ?? 0));

    // A click on a covered button never lands (the hit test finds the drawer) and times out.
    await page.getByRole('button', { name: 'Minimize' }).click();
    await page.getByRole('button', { name: 'Maximize' }).click();
    expect(await commands(mock, 'window.')).toEqual(['window.minimize', 'window.toggleMaximize']);
    expect(await drawer.count()).toBe(1);
  });

  it('show no not-built note on any page, sheet or section', async () => {
    const { page } = await desktop();
    const note = page.getByText(NOT_BUILT).filter({ visible: true });
    for (const [place, title] of [
      ['home', 'TOLM'],
      ['servers', 'Servers'],
      ['music', 'Music'],
      ['library', 'Library'],
      ['discover', 'Discover'],
      ['skins', 'Skins'],
      ['downloads', 'Downloads'],
      ['support', 'Help'],
    ] as const) {
      await page.locator(`[data-place="${place}"]`).click();
      await page.getByRole('heading', { level: 1, name: title }).waitFor();
      expect(await note.count(), title).toBe(0);
    }

    await page.locator('.account-button').click();
    await dialog(page, 'Accounts').getByRole('heading', { name: 'Accounts', exact: true }).waitFor();
    expect(await note.count()).toBe(0);
    await page.keyboard.press('Escape');
    await dialog(page, 'Accounts').waitFor({ state: 'detached' });

    await page.keyboard.press('Control+,');
    await page.getByRole('heading', { level: 1, name: 'Settings.' }).waitFor();
    expect(await note.count()).toBe(0);
    await page.getByRole('button', { name: /^Updates/ }).click();
    await page.getByRole('heading', { name: 'Always a little better.' }).waitFor();
    expect(await note.count()).toBe(0);
  });
});

describe('a drop onto the window', () => {
  it('shows the overlay while something is dragged over the page', async () => {
    const { page } = await desktop();
    await page.evaluate(() => window.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true })));
    await page.getByText('Drop to review.').waitFor();
    // Said once: the title and what a drop changes.
    expect(await page.locator('.drop-overlay p').allTextContents()).toEqual(['Drop to review.', 'Nothing changes until you confirm.']);
    await page.evaluate(() => window.dispatchEvent(new DragEvent('dragleave', { bubbles: true })));
    await page.getByText('Drop to review.').waitFor({ state: 'detached' });
  });

  it('refuses two paths and opens nothing', async () => {
    const { page, mock, problems } = await desktop();
    await mock.emit('drop-paths', ['/home/player/a.jar', '/home/player/b.jar']);
    await expect.poll(() => page.getByRole('alert').textContent()).toContain('Drop one file or game folder at a time.');
    expect(await count(mock, 'classifyDrop')).toBe(0);
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('refuses a launcher folder while the library has no games, and opens the create-game sheet', async () => {
    const { page, mock } = await desktop({
      replies: {
        snapshot: { ok: snapshotRecord([], null) },
        classifyDrop: { ok: { kind: 'launcher', title: 'Another launcher' } },
      },
    });
    await mock.emit('drop-paths', ['/home/player/.another-launcher']);
    const sheet = dialog(page, 'Create a game');
    await sheet.waitFor();
    expect(await sheet.getByRole('alert').textContent()).toContain('Create a game first, then choose it as the import destination.');
    expect((await mock.calls()).filter((call) => call.op === 'classifyDrop').map((call) => call.args)).toEqual([
      { source: '/home/player/.another-launcher' },
    ]);
    expect(await count(mock, 'inspectImport')).toBe(0);
  });
});

describe('navigation', () => {
  // Without a view transition the page changes within the click, before the scroll's event comes.
  it.each(['full', 'off'])('restores each page’s scroll offset on return, also for a scroll just before the click (motion %s)', async (motion) => {
    const { page } = await desktop({ localStorage: { tolm_motion: motion } });
    await page.setViewportSize({ width: 1000, height: 360 });
    const content = page.locator('main');
    const offset = () => content.evaluate((main) => main.scrollTop);

    await page.locator('[data-place="settings"]').click();
    await page.getByRole('heading', { level: 1, name: 'Settings.' }).waitFor();
    // Past the settling time after the change, so the scroll is the user's.
    await pageTimePasses(page, SETTLE_MS);
    // The scroll and the click in one task: the scroll's event cannot come before the page changes.
    await content.evaluate((main) => {
      main.scrollTo(0, 180);
      document.querySelector<HTMLElement>('[data-place="home"]')?.click();
    });
    await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
    await expect.poll(offset).toBe(0);
    await page.locator('[data-place="settings"]').click();
    await page.getByRole('heading', { level: 1, name: 'Settings.' }).waitFor();
    await expect.poll(offset).toBe(180);
  });

  it('leaves a scroll made while the page settles where the user put it', async () => {
    const { page } = await desktop();
    await page.setViewportSize({ width: 1000, height: 360 });
    const content = page.locator('main');
    await page.locator('[data-place="settings"]').click();
    await page.getByRole('heading', { level: 1, name: 'Settings.' }).waitFor();
    await pageTimePasses(page, SETTLE_MS);
    await content.evaluate((main) => main.scrollTo(0, 180));
    await expect.poll(() => content.evaluate((main) => main.scrollTop)).toBe(180);
    await page.locator('[data-place="home"]').click();
    await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();

    // Scrolls the moment the settings page is back, before the arrival sets its offset a second time.
    await page.evaluate(() => {
      new MutationObserver((_changes, observer) => {
        const main = document.querySelector('main');
        if (!main?.querySelector('h1')?.textContent?.startsWith('Settings')) return;
        observer.disconnect();
        main.scrollTop = 60;
      }).observe(document.querySelector('main') as Node, { childList: true, subtree: true });
    });
    await page.locator('[data-place="settings"]').click();
    await page.getByRole('heading', { level: 1, name: 'Settings.' }).waitFor();
    await twoFrames(page);
    await twoFrames(page);
    expect(await content.evaluate((main) => main.scrollTop)).toBe(60);
  });

  it('keeps Discover and Servers alive once visited, and shows the help page for an unknown id', async () => {
    const { page, mock } = await desktop();
    await page.locator('[data-place="discover"]').click();
    await page.getByRole('heading', { level: 1, name: 'Discover' }).waitFor();
    await page.locator('[data-place="library"]').click();
    await page.getByRole('heading', { level: 1, name: 'Library' }).waitFor();
    expect(await page.locator('[data-view="discover"]').getAttribute('hidden')).toBe('');
    expect(await page.locator('[data-view]').evaluateAll((views) => views.map((view) => view.getAttribute('data-view')))).toEqual([
      'library',
      'discover',
    ]);

    await mock.emit('tray-navigate', 'nowhere');
    await page.getByRole('heading', { level: 1, name: 'Help' }).waitFor();
  });
});

describe('the tray status', () => {
  it('is pushed at start and follows the selected game’s progress messages', async () => {
    const { mock } = await desktop();
    const tooltips = async () =>
      (await mock.calls()).filter((call) => call.op === 'trayStatus').map((call) => (call.args as { tooltip: string }).tooltip);
    await expect.poll(tooltips).toContain('TOLM 1.9.0\nSurvival · Vanilla 1.21.4\nReady to play');

    await mock.emit('operation', operationRecord({ phase: 'downloading', message: 'Downloading 3 of 9 files' }));
    await mock.emit('operation', operationRecord({ phase: 'downloading', message: 'Downloading 4 of 9 files' }));
    await expect.poll(async () => (await tooltips()).slice(-2)).toEqual([
      'TOLM 1.9.0\nSurvival · Vanilla 1.21.4\nDownloading 3 of 9 files',
      'TOLM 1.9.0\nSurvival · Vanilla 1.21.4\nDownloading 4 of 9 files',
    ]);
    const last = (await mock.calls()).filter((call) => call.op === 'trayStatus').at(-1)?.args;
    expect(last).toMatchObject({ play: 'Play Survival', canPlay: false, running: false });
  });
});

describe('the keyboard', () => {
  /** The accessible name of the focused element, as the tests read it. */
  const focusedName = (page: Page) =>
    page.evaluate(() => {
      const active = document.activeElement as HTMLElement | null;
      return active?.getAttribute('aria-label') ?? active?.textContent?.trim() ?? '';
    });

  it('reaches the content from its first stop, past the title bar and the sidebar', async () => {
    const { page, problems } = await desktop();
    await page.keyboard.press('Tab');
    expect(await focusedName(page)).toBe('Skip to main content');
    const link = page.getByRole('button', { name: 'Skip to main content' });
    // Shown while it has focus only.
    expect((await link.boundingBox())?.y ?? -1).toBeGreaterThanOrEqual(0);
    await page.keyboard.press('Enter');
    expect(await page.evaluate(() => [document.activeElement?.tagName, document.activeElement?.closest('main.content') !== null])).toEqual(['H1', true]);
    // From the page's heading the game's own controls come first: its picker, then Play.
    const stops: string[] = [];
    for (let stop = 0; stop < 2; stop += 1) {
      await page.keyboard.press('Tab');
      stops.push(await focusedName(page));
    }
    expect(stops).toEqual(['Survival: choose a game', await page.locator('.play-button').evaluate((button) => button.getAttribute('aria-label') ?? button.textContent?.trim())]);
    expect(await page.evaluate(() => document.activeElement?.classList.contains('play-button'))).toBe(true);
    await link.focus();
    await page.keyboard.press('Tab');
    expect(((await link.boundingBox())?.y ?? 0) + ((await link.boundingBox())?.height ?? 0)).toBeLessThanOrEqual(0);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('puts focus in the first field of a form a button opens: in place, in a sheet', async () => {
    const { page } = await desktop({ replies: { serverPing: { ok: [] }, reportPreview: { error: 'mock: later' }, knownIssues: { ok: { issues: [], schema: 1 } }, reports: { ok: [] } } });
    await page.keyboard.press('Alt+4');
    await page.getByRole('button', { name: 'Add server' }).click();
    const form = page.getByRole('form', { name: 'Add server' });
    await expect.poll(() => form.getByRole('textbox', { name: 'Name' }).evaluate((field) => field === document.activeElement)).toBe(true);

    await page.keyboard.press('F1');
    await page.getByRole('button', { name: /^Report a problem/ }).click();
    const sheet = dialog(page, 'Report a problem');
    await sheet.waitFor();
    await expect.poll(() => sheet.evaluate((element) => element.querySelector('.report-form')?.contains(document.activeElement) === true)).toBe(true);
  });

  it.each<[string, string[]]>([
    ['skipped at once', ['Skip']],
    ['finished at its end', ['Show me around', 'Next', 'Next', 'Next', 'Next', 'Next', 'Next', 'Next', 'Start playing']],
  ])('moves focus on into the page, never to its body, once the tour is %s', async (_case, buttons) => {
    const { page } = await desktop({}, { freshProfile: true });
    await page.locator('.tour-card').waitFor();
    for (const name of buttons) await page.locator('.tour-card').getByRole('button', { name, exact: true }).click();
    await page.locator('.tour-card').waitFor({ state: 'detached' });
    await expect.poll(() => page.evaluate(() => [document.activeElement?.tagName, document.activeElement?.closest('main.content') !== null])).toEqual(['H1', true]);
  });
});

describe('the Downloads page', () => {
  it('shows the tracked operation with its game, then the session’s history with a way to the game', async () => {
    const { page, mock, problems } = await desktop();
    await page.locator('[data-place="downloads"]').click();
    await page.getByText('Nothing is downloading right now.').waitFor();
    await page.getByText('Finished and failed downloads from this session show here.').waitFor();

    await mock.emit('operation', operationRecord({ phase: 'downloading', message: 'Downloading libraries', done: 1_048_576, total: 4_194_304 }));
    await page.getByRole('heading', { name: 'Downloading · Survival' }).waitFor();
    expect(await page.locator('.download-figures').textContent()).toContain('1.0 MiB of 4.0 MiB');

    await mock.emit('operation', operationRecord({ phase: 'ready', message: 'Installation verified.', done: 4_194_304, total: 4_194_304 }));
    await page.getByText('Finished · 4.0 MiB').waitFor();
    await page.getByRole('button', { name: 'Open game' }).click();
    await page.getByRole('dialog', { name: 'Survival' }).waitFor();
    expect(await page.getByRole('tab', { selected: true }).textContent()).toBe('Overview');
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('lists the session’s downloads only, each by its game’s name, and no play', async () => {
    const steve = { id: 'acc', kind: 'offline', name: 'Steve', uuid: 'u' };
    const fresh = { ...GAME_B, installed: false };
    const withAccount = (selected: string) => {
      const snapshot = snapshotRecord([GAME_A, fresh], selected);
      return { ok: { ...snapshot, data: { ...snapshot.data, accounts: [steve], selectedAccount: steve.id } } };
    };
    const { page, mock, problems } = await desktop({ replies: { snapshot: withAccount(GAME_A.id), launch: { ok: { started: true } }, install: { ok: { started: true } }, selectGame: withAccount(GAME_B.id) } });
    await page.keyboard.press('Control+Enter');
    await expect.poll(() => count(mock, 'launch')).toBe(1);
    await mock.emit('operation', operationRecord({ id: GAME_A.id, phase: 'launching', message: 'Starting Minecraft' }));
    await mock.emit('operation', operationRecord({ id: GAME_A.id, phase: 'running', message: 'Minecraft is running' }));

    await mock.setReply('snapshot', withAccount(GAME_B.id));
    await page.keyboard.press('Control+2');
    await expect.poll(() => count(mock, 'selectGame')).toBe(1);
    await page.getByRole('region', { name: 'Selected game' }).getByText('Creative').first().waitFor();
    await page.keyboard.press('Control+Enter');
    await expect.poll(() => count(mock, 'install')).toBe(1);
    await mock.emit('operation', operationRecord({ id: GAME_B.id, gameId: GAME_B.id, phase: 'downloading', done: 1_048_576, total: 2_097_152 }));
    await mock.emit('operation', operationRecord({ id: GAME_B.id, gameId: GAME_B.id, phase: 'ready', message: 'Installation verified.', done: 2_097_152, total: 2_097_152 }));

    await page.locator('[data-place="downloads"]').click();
    const rows = page.locator('.download-entry');
    await expect.poll(() => rows.count()).toBe(1);
    expect(await rows.locator('.download-game').allTextContents()).toEqual(['Creative']);
    expect(await rows.locator('.download-outcome').allTextContents()).toEqual(['Finished · 2.0 MiB']);
    expect(problems).toEqual(NO_PROBLEMS);
  });
});

describe('Escape', () => {
  /** An Escape pressed while nothing has focus, as after the focused control went away. */
  const escapeOnBody = (page: Page) =>
    page.evaluate(() => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })));

  it.each<[string, string, string]>([
    ['the palette', 'Control+k', 'Search actions and games'],
    ['the create sheet', 'Control+n', 'Create a game'],
  ])('closes %s once focus has fallen to the page body', async (_case, keys, name) => {
    const { page } = await desktop();
    await page.keyboard.press(keys);
    await dialog(page, name).waitFor();
    await escapeOnBody(page);
    await dialog(page, name).waitFor({ state: 'detached' });
  });

  it('closes the game-details drawer from the body, and the sheet a step replaced gets focus back', async () => {
    const plan = { bytes: 1, disk: 1, files: 1, free: 50_000_000_000, java: 21 };
    const { page, mock } = await desktop({ replies: { fabric: { ok: [] }, quilt: { ok: [] }, plan: { ok: plan } } });
    await page.keyboard.press('Control+n');
    const sheet = dialog(page, 'Create a game');
    await sheet.locator('.version-row[aria-selected="true"]').first().waitFor();
    await mock.hold('plan');
    await sheet.getByRole('button', { name: 'Review install' }).click();
    await mock.release('plan');
    const review = dialog(page, 'Review before installing');
    await review.getByRole('button', { name: 'Install now' }).waitFor();
    await expect.poll(() => review.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    await page.keyboard.press('Escape');
    await review.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Manage', exact: true }).click();
    const drawer = dialog(page, 'Survival');
    await drawer.waitFor();
    await escapeOnBody(page);
    await drawer.waitFor({ state: 'detached' });
  });
});

describe('the first-run tour', () => {
  it('opens on a fresh profile only, walks its steps and stays closed once finished', async () => {
    const { page, mock } = await desktop({}, { freshProfile: true });
    const card = page.getByRole('dialog', { name: 'Welcome to TOLM' });
    await card.waitFor();
    expect(await page.locator('.tour-count').textContent()).toBe('1 of 9');

    // A sheet hides the tour; it comes back when the sheet closes.
    await page.keyboard.press('Control+k');
    await dialog(page, 'Search actions and games').waitFor();
    expect(await card.count()).toBe(0);
    await page.keyboard.press('Escape');
    await card.waitFor();

    await page.getByRole('button', { name: 'Show me around' }).click();
    await page.getByRole('dialog', { name: 'Your account' }).waitFor();
    await page.locator('[data-place="servers"]').evaluate((item: HTMLElement) => item.click());
    await page.keyboard.press('ArrowRight');
    await page.getByRole('dialog', { name: 'Your game, ready to play' }).waitFor();
    await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Next');
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(await page.evaluate(() => localStorage.getItem('tolm_tour_done'))).toBe('1');
    // The arrow moved the tour, not the game selection.
    expect(await count(mock, 'selectGame')).toBe(0);

    await page.reload();
    await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
    // The tour opens as the page starts, before its first frames.
    await twoFrames(page);
    expect(await page.locator('.tour-card').count()).toBe(0);
  });

  it('does not open when its key cannot be read', async () => {
    const { page } = await desktop({}, { freshProfile: true });
    await page.locator('.tour-card').waitFor();
    await page.addInitScript(() => {
      const getItem = Storage.prototype.getItem;
      Storage.prototype.getItem = function (this: Storage, key: string) {
        if (key === 'tolm_tour_done') throw new DOMException('The operation is insecure.', 'SecurityError');
        return getItem.call(this, key);
      };
    });
    await page.reload();
    await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
    await twoFrames(page);
    expect(await page.locator('.tour-card').count()).toBe(0);
  });
});

describe('the browser’s own gestures', () => {
  it('are swallowed outside text fields, and fields lose spell checking unless they set it', async () => {
    const { page } = await desktop();
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'probe';
      const checked = document.createElement('textarea');
      checked.id = 'checked';
      checked.spellcheck = true;
      document.body.append(field, checked);
    });
    const prevented = (selector: string, type: string) =>
      page.locator(selector).evaluate((element, name) => {
        const event = new MouseEvent(name, { bubbles: true, cancelable: true });
        element.dispatchEvent(event);
        return event.defaultPrevented;
      }, type);
    expect(await prevented('h1', 'contextmenu')).toBe(true);
    expect(await prevented('#probe', 'contextmenu')).toBe(false);
    expect(await prevented('h1', 'dragstart')).toBe(true);

    await page.locator('#probe').focus();
    await page.locator('#checked').focus();
    expect([await page.locator('#probe').getAttribute('spellcheck'), await page.locator('#checked').getAttribute('spellcheck')]).toEqual(['false', 'true']);
  });
});
