import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { count, desktop } from './support/desktop';
import { GAME_A, GAME_B, gameRecord, operationRecord, snapshotRecord } from './support/fixtures';
import type { MockHandle } from './support/mock-bridge';
import { NO_PROBLEMS } from './support/page';

const MIB = 1024 * 1024;
const GAME_C = { ...gameRecord('3d7f0c2a-8b41-4e6d-9f35-1a2b3c4d5e6f', 'Modded'), loader: 'fabric:0.16.9', version: '1.20.1' };
const NEW_GAME = gameRecord('5e1d2c3b-4a59-4687-9b0c-1d2e3f4a5b6c', 'Cobblemon Pack');

const dialog = (page: Page, name: string) => page.getByRole('dialog', { name });

async function argsOf(mock: MockHandle, op: string): Promise<unknown[]> {
  return (await mock.calls()).filter((call) => call.op === op).map((call) => call.args);
}

function target(game: { id: string; name: string; version: string; loader: string | null }, reason: string | null = null) {
  return { compatible: reason === null, id: game.id, loader: game.loader, name: game.name, reason, version: game.version };
}

function modDrop(targets: unknown[], suggested: string | null, newGame: unknown = null) {
  return { kind: 'mod', newGame, source: '/home/player/sodium.jar', suggested, targets, title: 'Sodium' };
}

const REVIEW = {
  backup: 'A verified backup of existing content is made before changes.',
  dependencies: ['fabricloader >=0.15.0', 'minecraft 1.20.x'],
  expandedBytes: 157_286_400,
  fileCount: 12,
  filename: 'sodium.jar',
  fingerprint: 'a'.repeat(64),
  gameId: GAME_A.id,
  kind: 'mod',
  loader: 'fabric:0.16.9',
  meta: {},
  notes: ['Quilt mod. Quilt checks its dependencies when the game starts.', 'Declared dependencies are listed below. Missing mod dependencies are not installed automatically.'],
  source: '/home/player/sodium.jar',
  token: '0f9e8d7c-6b5a-4938-8271-605f4e3d2c1b',
  version: '1.20.1',
};

function instance(change: Record<string, unknown>) {
  return {
    bytes: 150 * MIB,
    gameDir: '/home/player/.local/share/PrismLauncher/instances/Alpha/.minecraft',
    loaderKind: 'fabric',
    loaderVersion: '0.15.11',
    memory: null,
    mods: 14,
    name: 'Alpha',
    note: 'Worlds, mods, configs, packs and settings are copied.',
    path: '/home/player/.local/share/PrismLauncher/instances/Alpha',
    source: 'Prism Launcher',
    supported: true,
    version: '1.20.1',
    worlds: 2,
    ...change,
  };
}

const ALPHA = instance({});
const FORGED = instance({
  loaderKind: 'forge',
  loaderVersion: '47.2.0',
  name: 'Forged',
  note: "Forge isn't supported by TOLM. You can bring the worlds, packs and settings into a vanilla game; the mods stay behind.",
  path: '/home/player/curseforge/Instances/Forged',
  source: 'CurseForge',
  supported: false,
});

async function dropOne(mock: MockHandle, path: string) {
  await mock.emit('drop-paths', [path]);
}

describe('the smart drop sheet', () => {
  it('lists the targets in the given order, the suggested one chosen, and reviews for another after selecting it', async () => {
    const drop = modDrop([target(GAME_C), target(GAME_B), target(GAME_A, 'Needs a Fabric game.')], GAME_C.id);
    const { page, mock, problems } = await desktop({
      replies: {
        snapshot: { ok: snapshotRecord([GAME_A, GAME_B, GAME_C], GAME_A.id) },
        classifyDrop: { ok: drop },
        selectGame: { ok: true },
        inspectImport: { ok: REVIEW },
      },
    });
    await dropOne(mock, '/home/player/sodium.jar');
    const sheet = dialog(page, 'Sodium');
    await sheet.waitFor();
    expect(await sheet.locator('.eyebrow').first().textContent()).toBe('SMART DROP / Mod');
    expect(await sheet.getByText('Where should it go?').count()).toBe(1);

    const rows = sheet.getByRole('radiogroup', { name: 'Destination game' }).getByRole('radio');
    expect(await rows.locator('strong').allTextContents()).toEqual(['Modded', 'Creative', 'Survival']);
    expect(await rows.locator('.drop-target-line').allTextContents()).toEqual(['1.20.1 · Fabric 0.16.9', '1.21.4 · Vanilla', '1.21.4 · Vanilla']);
    const [modded, creative, survival] = [rows.nth(0), rows.nth(1), rows.nth(2)];
    expect(await modded.getAttribute('aria-checked')).toBe('true');
    expect(await modded.locator('.target-check').count()).toBe(1);
    expect(await creative.textContent()).toContain('Compatible');
    expect(await survival.textContent()).toContain('Needs a Fabric game.');
    expect(await survival.isDisabled()).toBe(true);

    await creative.click();
    expect(await creative.getAttribute('aria-checked')).toBe('true');
    expect(await modded.textContent()).toContain('Compatible');

    await mock.hold('selectGame');
    await sheet.getByRole('button', { name: 'Review import' }).click();
    await expect.poll(() => mock.waiting('selectGame')).toBe(1);
    // While the selection is under way every choice waits, and nothing is reviewed yet.
    expect(await sheet.getByRole('button', { name: 'Inspecting…' }).isDisabled()).toBe(true);
    expect(await modded.isDisabled()).toBe(true);
    expect(await count(mock, 'inspectImport')).toBe(0);
    await mock.release('selectGame');
    await dialog(page, 'Review import').waitFor();
    expect(await argsOf(mock, 'selectGame')).toEqual([{ id: GAME_B.id }]);
    expect(await argsOf(mock, 'inspectImport')).toEqual([{ id: GAME_B.id, source: '/home/player/sodium.jar' }]);
    const ops = await mock.ops();
    expect(ops.indexOf('selectGame')).toBeLessThan(ops.lastIndexOf('snapshot'));
    expect(ops.lastIndexOf('snapshot')).toBeLessThan(ops.indexOf('inspectImport'));
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('says when no game can take it, chooses none and offers a matching game', async () => {
    const drop = modDrop([target(GAME_A, 'Needs a Fabric game.'), target(GAME_B, 'Needs a Fabric game.')], null);
    const { page, mock } = await desktop({ replies: { classifyDrop: { ok: drop } } });
    await dropOne(mock, '/home/player/sodium.jar');
    const sheet = dialog(page, 'Sodium');
    await sheet.getByText('None of your games can take this yet.').waitFor();
    expect(await sheet.locator('[aria-checked="true"]').count()).toBe(0);
    expect(await sheet.getByRole('button', { name: 'Review import' }).isDisabled()).toBe(true);
    await sheet.getByRole('button', { name: 'Create a matching game' }).click();
    await dialog(page, 'Create a game').waitFor();
  });

  it('creates the game a pack proposes with memory to match this computer, then reviews the pack for it', async () => {
    const drop = {
      ...modDrop([target(GAME_A, 'Needs a Fabric game.')], null, { loader: '0.16.9', name: 'Cobblemon Pack', version: '1.20.1' }),
      kind: 'mrpack',
      source: '/home/player/cobblemon.mrpack',
      title: 'Cobblemon Pack',
    };
    const { page, mock } = await desktop({
      replies: { classifyDrop: { ok: drop }, createGame: { ok: NEW_GAME }, inspectImport: { ok: { ...REVIEW, kind: 'mrpack' } } },
    });
    await dropOne(mock, '/home/player/cobblemon.mrpack');
    const sheet = dialog(page, 'Cobblemon Pack');
    expect(await sheet.locator('.eyebrow').first().textContent()).toBe('SMART DROP / Modrinth pack');
    expect(await sheet.getByRole('button', { name: 'Create a matching game' }).count()).toBe(0);
    await sheet.getByRole('button', { name: 'NEW GAME · 1.20.1 · Fabric 0.16.9' }).click();
    await dialog(page, 'Review import').waitFor();
    expect(await argsOf(mock, 'createGame')).toEqual([{ loader: '0.16.9', memory: 4096, name: 'Cobblemon Pack', version: '1.20.1' }]);
    expect(await argsOf(mock, 'inspectImport')).toEqual([{ id: NEW_GAME.id, source: '/home/player/cobblemon.mrpack' }]);
  });
});

describe('the review sheet', () => {
  it('shows what the review found, and confirms by closing at once', async () => {
    const { page, mock, problems } = await desktop({
      replies: { classifyDrop: { ok: { kind: 'launcher', title: '.minecraft' } }, inspectImport: { ok: REVIEW }, applyImport: { ok: { started: true } } },
    });
    await dropOne(mock, '/home/player/.minecraft');
    const sheet = dialog(page, 'Review import');
    await sheet.waitFor();
    expect(await argsOf(mock, 'inspectImport')).toEqual([{ id: GAME_A.id, source: '/home/player/.minecraft' }]);
    expect(await sheet.locator('.eyebrow').first().textContent()).toBe('Smart drop / review');
    expect(await sheet.getByText('MOD → Survival').count()).toBe(1);
    const facts = await sheet.locator('.facts > div').evaluateAll((rows) => rows.map((row) => [row.querySelector('dt')?.textContent, row.querySelector('dd')?.textContent]));
    expect(facts).toEqual([
      ['Reviewed content', '12 entries · up to 150 MiB'],
      ['Target Minecraft', '1.20.1'],
      ['Loader', 'Fabric 0.16.9'],
    ]);
    expect(await sheet.locator('.review-note').allTextContents()).toEqual(REVIEW.notes);
    await sheet.getByRole('heading', { name: 'Declared dependencies' }).waitFor();
    const list = sheet.locator('.review-dependencies');
    expect(await list.locator('li').allTextContents()).toEqual(REVIEW.dependencies);
    expect(await list.evaluate((element) => getComputedStyle(element).fontFamily)).toMatch(/mono/i);
    expect(await sheet.getByText(REVIEW.backup).count()).toBe(1);
    expect(await sheet.getByRole('heading', { name: 'Replaces your files' }).count()).toBe(0);
    expect(await sheet.getByRole('heading', { name: 'Downloads from Modrinth' }).count()).toBe(0);
    // A sheet like the others, over the page: not the full window under the page's own heading.
    expect(await page.getByText('Your worlds, ready.').count()).toBe(0);
    const box = await sheet.boundingBox();
    expect(box && box.width).toBeLessThan(page.viewportSize()?.width ?? 0);

    await mock.hold('applyImport');
    await sheet.getByRole('button', { name: 'Confirm import' }).click();
    await sheet.waitFor({ state: 'detached' });
    expect(await mock.waiting('applyImport')).toBe(1);
    expect(await argsOf(mock, 'applyImport')).toEqual([{ token: REVIEW.token }]);
    await mock.release('applyImport');
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('lists the files of the player that the pack replaces beside the backed-up items', async () => {
    const replaces = ['defaultconfigs/server.toml', 'kubejs/startup_scripts/main.js'];
    const { page, mock, problems } = await desktop({
      replies: {
        classifyDrop: { ok: { kind: 'launcher', title: '.minecraft' } },
        inspectImport: { ok: { ...REVIEW, filename: 'pack.mrpack', kind: 'mrpack', replaces } },
      },
    });
    await dropOne(mock, '/home/player/pack.mrpack');
    const sheet = dialog(page, 'Review import');
    await sheet.getByRole('heading', { name: 'Replaces your files' }).waitFor();
    expect(await sheet.getByText('The backup made before the import keeps these too, so restoring it puts them back.').count()).toBe(1);
    const list = sheet.locator('.review-replaces');
    expect(await list.locator('li').allTextContents()).toEqual(replaces);
    expect(await list.evaluate((element) => getComputedStyle(element).fontFamily)).toMatch(/mono/i);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('lists the files a Modrinth pack will download, without the optional ones', async () => {
    const index = {
      files: [
        { downloads: ['https://cdn.modrinth.com/data/AANobbMI/versions/1/sodium.jar'], env: { client: 'required', server: 'required' }, path: 'mods/sodium-fabric-0.5.11.jar' },
        { downloads: ['https://cdn.modrinth.com/data/YL57xq9U/versions/1/iris.jar'], path: 'mods/iris-1.7.2.jar' },
        { downloads: ['https://cdn.modrinth.com/data/x/versions/1/zoom.jar'], env: { client: 'optional', server: 'unsupported' }, path: 'mods/zoom.jar' },
        { downloads: ['https://cdn.modrinth.com/data/y/versions/1/faithful.zip'], path: 'resourcepacks/faithful-32x.zip' },
      ],
      formatVersion: 1,
      game: 'minecraft',
    };
    const { page, mock, problems } = await desktop({
      replies: {
        classifyDrop: { ok: { kind: 'launcher', title: '.minecraft' } },
        inspectImport: { ok: { ...REVIEW, dependencies: [], filename: 'Fabulously Optimized.mrpack', kind: 'mrpack', meta: { 'modrinth.index.json': index } } },
      },
    });
    await dropOne(mock, '/home/player/Fabulously Optimized.mrpack');
    const sheet = dialog(page, 'Review import');
    await sheet.getByRole('heading', { name: 'Downloads from Modrinth' }).waitFor();
    const list = sheet.locator('.review-downloads');
    expect(await list.locator('li').allTextContents()).toEqual(['mods/sodium-fabric-0.5.11.jar', 'mods/iris-1.7.2.jar', 'resourcepacks/faithful-32x.zip']);
    expect(await list.evaluate((element) => getComputedStyle(element).fontFamily)).toMatch(/mono/i);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('shows outside names as text, never as markup', async () => {
    const hostile = '<img src=x onerror="window.__hit=1">';
    const { page, mock, problems } = await desktop({
      replies: {
        classifyDrop: { ok: { kind: 'launcher', title: hostile } },
        inspectImport: { ok: { ...REVIEW, filename: hostile, notes: [hostile], dependencies: [hostile] } },
      },
    });
    await dropOne(mock, '/home/player/x');
    const sheet = dialog(page, 'Review import');
    await sheet.waitFor();
    expect(await sheet.getByText(hostile).count()).toBeGreaterThanOrEqual(3);
    expect(await sheet.locator('img').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __hit?: number }).__hit)).toBeUndefined();
    expect(problems).toEqual(NO_PROBLEMS);
  });
});

describe('the import sheet', () => {
  async function openImportSheet(page: Page) {
    await page.getByRole('region', { name: 'Selected game' }).getByRole('button', { name: 'Manage' }).click();
    await dialog(page, 'Survival').getByRole('tab', { name: 'Mods & packs' }).click();
    await dialog(page, 'Survival').getByRole('button', { name: 'Add content' }).click();
    const sheet = dialog(page, 'Install');
    await sheet.waitFor();
    return sheet;
  }

  it('chooses a file and a game data folder through the dialog, and classifies what was chosen', async () => {
    const { page, mock } = await desktop({
      dialogPath: '/home/player/Downloads/sodium.jar',
      replies: { classifyDrop: { ok: modDrop([target(GAME_A)], GAME_A.id) } },
    });
    let sheet = await openImportSheet(page);
    expect(await sheet.locator('.eyebrow').first().textContent()).toBe('Smart drop');
    expect(await sheet.getByRole('button', { name: 'Target game' }).textContent()).toBe(`${GAME_A.name} · ${GAME_A.version}`);
    await sheet.getByRole('button', { name: /Choose a mod, pack, or world/ }).click();
    await dialog(page, 'Sodium').waitFor();
    await page.keyboard.press('Escape');
    sheet = await openImportSheet(page);
    await sheet.getByRole('button', { name: 'Copy from a .Minecraft folder' }).click();
    await dialog(page, 'Sodium').waitFor();

    expect((await mock.calls()).filter((call) => call.command === 'dialog.open').map((call) => call.args)).toEqual([
      { title: 'Choose a mod, pack, or world', filters: [{ name: 'Minecraft content', extensions: ['jar', 'zip', 'mrpack'] }] },
      { directory: true, title: 'Select a game data folder' },
    ]);
    expect(await argsOf(mock, 'classifyDrop')).toEqual([{ source: '/home/player/Downloads/sodium.jar' }, { source: '/home/player/Downloads/sodium.jar' }]);
  });

  it('changes the target game with the page’s own list and inspects a Modrinth link for it', async () => {
    const { page, mock } = await desktop({ replies: { selectGame: { ok: true }, modrinth: { ok: REVIEW } } });
    const sheet = await openImportSheet(page);
    // The page's own control, not the browser's: no native select anywhere in the sheet.
    expect(await sheet.locator('select').count()).toBe(0);
    const target = sheet.getByRole('button', { name: 'Target game' });
    await target.click();
    const list = sheet.getByRole('listbox', { name: 'Target game' });
    expect(await list.getByRole('option').allTextContents()).toEqual([`${GAME_A.name} · ${GAME_A.version}`, `${GAME_B.name} · ${GAME_B.version}`]);
    await list.getByRole('option', { name: `${GAME_B.name} · ${GAME_B.version}` }).click();
    await expect.poll(() => argsOf(mock, 'selectGame')).toEqual([{ id: GAME_B.id }]);
    await list.waitFor({ state: 'detached' });

    const inspect = sheet.getByRole('button', { name: 'Inspect link' });
    expect(await inspect.isDisabled()).toBe(true);
    await sheet.getByRole('textbox', { name: 'Or paste a Modrinth link' }).fill('https://modrinth.com/mod/sodium');
    await inspect.click();
    await dialog(page, 'Review import').waitFor();
    expect(await argsOf(mock, 'modrinth')).toEqual([{ id: GAME_A.id, url: 'https://modrinth.com/mod/sodium' }]);
  });
});

describe('the migration hub', () => {
  it('scans on opening, lists what it found, and migrates an unsupported instance as worlds only', async () => {
    const { page, mock, problems } = await desktop({
      replies: { migrationScan: { ok: { instances: [ALPHA, FORGED] } }, migrateInstance: { ok: { started: true } } },
    });
    await mock.hold('migrationScan');
    await page.locator('[data-place="library"]').click();
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    const hub = dialog(page, 'Bring your games');
    await hub.getByText('Looking for other launchers on this PC…').waitFor();
    await mock.release('migrationScan');
    await hub.getByText('2 worlds · 14 mods · 150 MiB').waitFor();
    expect(await argsOf(mock, 'migrationScan')).toEqual([{}]);
    expect(await hub.locator('.instance-card .eyebrow').allTextContents()).toEqual(['PRISM LAUNCHER', 'CURSEFORGE']);
    expect(await hub.getByRole('heading', { name: 'Alpha' }).getAttribute('title')).toBe(ALPHA.path);
    expect(await hub.getByText('1.20.1 · Fabric 0.15.11').count()).toBe(1);
    expect(await hub.getByText('1.20.1 · Forge 47.2.0').count()).toBe(1);
    expect(await hub.getByText('2 worlds · 150 MiB').count()).toBe(1);

    await hub.getByRole('button', { name: 'Import worlds' }).click();
    await expect.poll(() => argsOf(mock, 'migrateInstance')).toEqual([{ path: FORGED.path, worldsOnly: true }]);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('shows an empty chosen folder inline beside the empty state', async () => {
    const { page, mock } = await desktop({ dialogPath: '/home/player/empty', replies: { migrationScan: { ok: { instances: [] } } } });
    await page.keyboard.press('Control+k');
    await dialog(page, 'Search actions and games').getByRole('button', { name: /Import from Prism, MultiMC or CurseForge/ }).click();
    const hub = dialog(page, 'Bring your games');
    await hub.getByText(/^No instances found in the usual places\./).waitFor();
    await hub.getByRole('button', { name: 'Choose a folder' }).click();
    await hub.getByText('No Prism, MultiMC or CurseForge instances were found in that folder.').waitFor();
    expect(await hub.getByText(/^No instances found in the usual places\./).count()).toBe(1);
    expect((await mock.calls()).filter((call) => call.command === 'dialog.open').map((call) => call.args)).toEqual([
      { directory: true, title: 'Choose a launcher or instance folder' },
    ]);
    expect(await argsOf(mock, 'migrationScan')).toEqual([{}, { folder: '/home/player/empty' }]);
  });

  // The native side keeps one operation id for the whole run: the install before the hub opened,
  // and every migration after it, carry the same.
  const RUN_ID = 'run-1';
  const INSTALLED = operationRecord({ id: RUN_ID, phase: 'ready', message: 'Installation verified. Your world is ready.' });

  it('follows each migration it started by its phases: progress while copying, closed when ready, usable again after a failure', async () => {
    const { page, mock } = await desktop({
      replies: {
        snapshot: { ok: snapshotRecord(undefined, undefined, {}, INSTALLED) },
        classifyDrop: { ok: { instance: ALPHA, kind: 'instance' } },
        migrateInstance: { ok: { started: true } },
      },
    });
    const openHub = async () => {
      await dropOne(mock, ALPHA.path);
      const hub = dialog(page, 'Bring your games');
      await hub.getByText('2 worlds · 14 mods · 150 MiB').waitFor();
      return hub;
    };
    let hub = await openHub();
    // A dropped instance is shown as it is, without a scan.
    expect(await count(mock, 'migrationScan')).toBe(0);
    await hub.getByRole('button', { name: 'Import', exact: true }).click();
    await expect.poll(() => argsOf(mock, 'migrateInstance')).toEqual([{ path: ALPHA.path, worldsOnly: false }]);

    await mock.emit('operation', operationRecord({ id: RUN_ID, gameId: '', phase: 'planning', message: 'Preparing operation' }));
    await mock.emit('operation', operationRecord({ id: RUN_ID, gameId: '', phase: 'copying', done: 50 * MIB, total: 150 * MIB, files: 12 }));
    await hub.getByText('Copying Alpha').waitFor();
    expect(await hub.getByText('50.0 MiB / 150 MiB · 12 files').count()).toBe(1);
    expect(Number(await hub.getByRole('progressbar', { name: 'Migration progress' }).evaluate((bar) => (bar as HTMLProgressElement).value))).toBeCloseTo(1 / 3, 5);
    expect(await hub.getByRole('button', { name: 'Import', exact: true }).isDisabled()).toBe(true);
    expect(await hub.getByRole('button', { name: 'Choose a folder' }).isDisabled()).toBe(true);

    await mock.emit('operation', operationRecord({ id: RUN_ID, gameId: NEW_GAME.id, phase: 'ready', message: 'Alpha is in your library. Press Install to download its Minecraft files.' }));
    await hub.waitFor({ state: 'detached' });

    // A second migration, under the same id: its failure shows in the hub, and the hub works again.
    hub = await openHub();
    await hub.getByRole('button', { name: 'Import', exact: true }).click();
    await expect.poll(() => count(mock, 'migrateInstance')).toBe(2);
    await mock.emit('operation', operationRecord({ id: RUN_ID, gameId: '', phase: 'planning', message: 'Preparing operation' }));
    await mock.emit('operation', operationRecord({ id: RUN_ID, gameId: '', phase: 'copying', done: 0, total: 0, message: 'Reading Alpha' }));
    await hub.getByText('Reading Alpha').waitFor();
    // The end shows with the snapshot read that follows it, as the native side sends them.
    const failed = operationRecord({ id: RUN_ID, gameId: '', phase: 'failed', error: 'Not enough disk space.', message: 'Not enough disk space.' });
    await mock.setReply('snapshot', { ok: snapshotRecord(undefined, undefined, {}, failed) });
    await mock.emit('operation', failed);
    await mock.emit('state-changed', null);
    await expect.poll(() => hub.getByRole('button', { name: 'Import', exact: true }).isEnabled()).toBe(true);
    expect(await hub.getByRole('button', { name: 'Choose a folder' }).isEnabled()).toBe(true);
    expect(await hub.getByText('Copying Alpha').count()).toBe(0);
    expect(await hub.getByRole('alert').locator('.inline-error-message').textContent()).toBe('Not enough disk space.');
    // Shown once, in the hub: not in passing as well.
    expect(await page.getByText('Not enough disk space.').count()).toBe(1);

    // A third, which fails before its start has answered: the records come before the reply.
    await mock.hold('migrateInstance');
    await hub.getByRole('button', { name: 'Import', exact: true }).click();
    await expect.poll(() => mock.waiting('migrateInstance')).toBe(1);
    expect(await hub.getByRole('button', { name: 'Import', exact: true }).isDisabled()).toBe(true);
    // The last one's failure goes as the next one starts.
    expect(await hub.getByRole('alert').count()).toBe(0);
    const refused = operationRecord({ id: RUN_ID, gameId: '', phase: 'failed', error: 'Could not copy saves/World/level.dat: Permission denied', message: '' });
    await mock.emit('operation', operationRecord({ id: RUN_ID, gameId: '', phase: 'planning', message: 'Preparing operation' }));
    await mock.setReply('snapshot', { ok: snapshotRecord(undefined, undefined, {}, refused) });
    await mock.emit('operation', refused);
    await mock.release('migrateInstance');
    await expect.poll(() => hub.getByRole('button', { name: 'Import', exact: true }).isEnabled()).toBe(true);
    expect(await hub.getByRole('alert').locator('.inline-error-message').textContent()).toBe('Could not copy saves/World/level.dat: Permission denied');
  });

  it('shows a refused start in the hub and frees its buttons', async () => {
    const { page } = await desktop({
      replies: {
        snapshot: { ok: snapshotRecord(undefined, undefined, {}, INSTALLED) },
        migrationScan: { ok: { instances: [ALPHA, FORGED] } },
        migrateInstance: { error: 'Another operation is in progress. Wait or cancel it first.' },
      },
    });
    await page.locator('[data-place="library"]').click();
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    const hub = dialog(page, 'Bring your games');
    await hub.getByRole('button', { name: 'Import worlds' }).click();
    await hub.getByRole('alert').getByText('Another operation is in progress. Wait or cancel it first.').waitFor();
    expect(await hub.getByRole('button', { name: 'Import worlds' }).isEnabled()).toBe(true);
    expect(await page.locator('.banner').count()).toBe(0);
  });

  it('counts other launchers’ games on Home while the library is empty', async () => {
    const { page, mock } = await desktop({
      replies: { snapshot: { ok: snapshotRecord([], null) }, migrationScan: { ok: { instances: [ALPHA, FORGED, instance({ path: '/third' })] } } },
    });
    await page.getByRole('button', { name: 'Bring 3 from other launchers' }).waitFor();
    expect(await argsOf(mock, 'migrationScan')).toEqual([{}]);
  });

  it('offers the hub from Home once the library has games, with what the scan found while it was empty', async () => {
    const { page, mock, problems } = await desktop({
      replies: { snapshot: { ok: snapshotRecord([], null) }, migrationScan: { ok: { instances: [ALPHA, FORGED, instance({ path: '/third' })] } } },
    });
    await page.getByRole('button', { name: 'Bring 3 from other launchers' }).waitFor();
    await mock.setReply('snapshot', { ok: snapshotRecord() });
    await mock.emit('state-changed', null);
    const other = page.getByRole('region', { name: 'Other launchers' });
    await other.getByText('3 found in Prism, MultiMC or CurseForge').waitFor();
    // A library with games asks for no count.
    expect(await argsOf(mock, 'migrationScan')).toEqual([{}]);

    await other.getByRole('button', { name: 'Bring your games' }).click();
    const hub = dialog(page, 'Bring your games');
    await expect.poll(() => hub.locator('.instance-card').count()).toBe(3);
    expect(await argsOf(mock, 'migrationScan')).toEqual([{}, {}]);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('names the launchers under Home’s link when no count is known', async () => {
    const { page, mock } = await desktop({ replies: { migrationScan: { ok: { instances: [ALPHA] } } } });
    const other = page.getByRole('region', { name: 'Other launchers' });
    await other.getByText('From Prism, MultiMC or CurseForge').waitFor();
    expect(await count(mock, 'migrationScan')).toBe(0);
    await other.getByRole('button', { name: 'Bring your games' }).click();
    await dialog(page, 'Bring your games').getByRole('heading', { name: 'Alpha' }).waitFor();
    expect(await argsOf(mock, 'migrationScan')).toEqual([{}]);
  });
});

describe('the Worlds and Backups tabs', () => {
  const BACKUPS = [
    { created: '2025-06-02T18:30:00+00:00', game: GAME_A.id, id: '20250602-183000-aaaa1111', schema: 1 },
    { created: '2025-06-01T07:05:00+00:00', game: GAME_A.id, id: '20250601-070500-bbbb2222', schema: 1 },
  ];

  async function openTab(page: Page, tab: string) {
    await page.getByRole('region', { name: 'Selected game' }).getByRole('button', { name: 'Manage' }).click();
    const drawer = dialog(page, 'Survival');
    await drawer.getByRole('tab', { name: tab }).click();
    return drawer;
  }

  it('list the backups newest first in local time, mark the one a restore made first, and restore one after asking once', async () => {
    const listed = [{ ...BACKUPS[0], beforeRestore: true }, BACKUPS[1]];
    const { page, mock, problems } = await desktop({ replies: { backups: { ok: listed }, restore: { ok: { started: true } } } });
    const drawer = await openTab(page, 'Backups');
    const rows = drawer.locator('.backup-row');
    await expect.poll(() => rows.count()).toBe(2);
    const local = await page.evaluate((times) => times.map((time) => new Date(Date.parse(time)).toLocaleString()), BACKUPS.map((entry) => entry.created));
    expect(await rows.locator('.backup-time').allTextContents()).toEqual(local);
    expect(await rows.locator('code').allTextContents()).toEqual(BACKUPS.map((entry) => entry.id));
    expect(await rows.nth(0).locator('.backup-mark').allTextContents()).toEqual(['Made automatically before a restore']);
    expect(await rows.nth(1).locator('.backup-mark').count()).toBe(0);
    expect(await argsOf(mock, 'backups')).toContainEqual({ id: GAME_A.id });

    // Restore asks in its place; Cancel takes the question back and restores nothing.
    await rows.nth(1).getByRole('button', { name: 'Restore' }).click();
    const question = rows.nth(1).getByRole('group', { name: `Restore backup ${BACKUPS[1]?.id}?` });
    expect(await question.locator('p').textContent()).toBe(`Put this game back as it was on ${local[1]}? What it has now is backed up first.`);
    expect(await question.getByRole('button', { name: 'Cancel' }).evaluate((button) => button === document.activeElement)).toBe(true);
    await page.keyboard.press('Enter');
    await question.waitFor({ state: 'detached' });
    expect(await count(mock, 'restore')).toBe(0);

    // Asked once, answered once: the restore starts with the drawer closed.
    await rows.nth(1).getByRole('button', { name: 'Restore' }).click();
    await question.getByRole('button', { name: 'Back up and restore' }).click();
    await drawer.waitFor({ state: 'detached' });
    await expect.poll(() => argsOf(mock, 'restore')).toEqual([{ backup: BACKUPS[1]?.id, id: GAME_A.id }]);
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('say when there are no backups, and hold every backup button while the game runs', async () => {
    const { page } = await desktop({
      replies: { snapshot: { ok: snapshotRecord([GAME_A, GAME_B], GAME_A.id, { [GAME_A.id]: 4242 }) }, backups: { ok: [] } },
    });
    let drawer = await openTab(page, 'Backups');
    await drawer.getByText('No backups yet.').waitFor();
    expect(await drawer.getByRole('button', { name: 'Create backup' }).isDisabled()).toBe(true);
    await drawer.getByRole('tab', { name: 'Worlds' }).click();
    expect(await drawer.getByRole('button', { name: 'Backup worlds now' }).isDisabled()).toBe(true);
    await page.keyboard.press('Escape');

    const running = await desktop({
      replies: { snapshot: { ok: snapshotRecord([GAME_A, GAME_B], GAME_A.id, { [GAME_A.id]: 4242 }) }, backups: { ok: BACKUPS } },
    });
    drawer = await openTab(running.page, 'Backups');
    await expect.poll(() => drawer.getByRole('button', { name: 'Restore' }).count()).toBe(2);
    for (const restore of await drawer.getByRole('button', { name: 'Restore' }).all()) expect(await restore.isDisabled()).toBe(true);
  });

  it.each([
    [
      'import',
      'An interrupted import left this game between its old and new files. Restore backup 20250601-070500-bbbb2222, made just before the import, to bring it back.',
    ],
    ['restore', 'An interrupted restore left this game between two backups. Restore backup 20250601-070500-bbbb2222 again to finish it.'],
  ])('name the backup that brings back a game held by an interrupted %s, its Restore button first', async (recovers, notice) => {
    const held = [BACKUPS[0], { ...BACKUPS[1], recovers }];
    const { page, mock, problems } = await desktop({ replies: { backups: { ok: held }, restore: { ok: { started: true } } } });
    let drawer = await openTab(page, 'Backups');
    await drawer.getByText(notice).waitFor();
    const firstButton = (tab: typeof drawer) => tab.getByRole('tabpanel').getByRole('button').first().textContent();
    expect(await firstButton(drawer)).toBe('Restore this backup');
    await drawer.getByRole('tab', { name: 'Worlds' }).click();
    await drawer.getByText(notice).waitFor();
    expect(await firstButton(drawer)).toBe('Restore this backup');
    await drawer.getByRole('button', { name: 'Restore this backup' }).click();
    await drawer.getByRole('group', { name: `Restore backup ${BACKUPS[1]?.id}?` }).getByRole('button', { name: 'Back up and restore' }).click();
    await drawer.waitFor({ state: 'detached' });
    await expect.poll(() => argsOf(mock, 'restore')).toEqual([{ backup: BACKUPS[1]?.id, id: GAME_A.id }]);

    // Without a held game neither tab says so.
    drawer = await openTab((await desktop({ replies: { backups: { ok: BACKUPS } } })).page, 'Backups');
    await expect.poll(() => drawer.locator('.backup-row').count()).toBe(2);
    expect(await drawer.getByRole('button', { name: 'Restore this backup' }).count()).toBe(0);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('name the saves folder the game really has, and back up its worlds', async () => {
    const named = { ...GAME_A, folder: 'Survival - 1.21.4' };
    const { page, mock } = await desktop({ replies: { snapshot: { ok: snapshotRecord([named, GAME_B], GAME_A.id) }, backup: { ok: { started: true } } } });
    const drawer = await openTab(page, 'Worlds');
    await drawer.getByRole('heading', { name: 'Worlds Shelf · Survival' }).waitFor();
    expect(await drawer.getByText('Saves path: /home/player/.local/share/app.tolm.launcher/games/Survival - 1.21.4/saves').count()).toBe(1);
    await drawer.getByRole('button', { name: 'Backup worlds now' }).click();
    await drawer.waitFor({ state: 'detached' });
    await expect.poll(() => argsOf(mock, 'backup')).toEqual([{ id: GAME_A.id }]);
  });
});
