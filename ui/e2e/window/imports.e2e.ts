/**
 * Imports in the real window, one flow after another in one program: a Vanilla
 * game created and installed; then other launchers' instances migrated from
 * the migration hub (a Forge one whose worlds hold a link, which fails inside
 * the hub, then a Fabric and a vanilla one, each of which closes the hub); a
 * world zip chosen in the real GTK file chooser (answered through X with
 * xdotool), reviewed and imported into the Vanilla game chosen in the import
 * sheet's list; a second world zip dragged onto the window from a small GTK
 * drag source and imported through the smart drop sheet; and the oldest
 * backup restored after one question, which takes both worlds out of the game
 * and keeps them aside; then an import stopped half-way, which holds the game
 * back until the backup its details name is restored from there. Each
 * world's level.dat is checked on disk byte for byte.
 */
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { storedZip } from '../support/zip';
import { answerFileChooser, DragSource, dragTo, viewableWindow, windowCentre } from './pointer';
import { KEYS, type ElementRef } from './webdriver';
import { chooseGameType, createOfflineProfile, Desktop, installReviewed, Universe, skipTour, until, type Step } from './world';

const IMPORTED = 'Import complete. Your original source is unchanged.';
const RESTORED = 'Backup restored.';
const NEEDS_RECOVERY = 'An interrupted import needs recovery. Restore the pre-import backup before playing.';
const CHOOSER = 'Choose a mod, pack, or world';
const AREA: Step = ['region', 'Selected game'];
const SHEET: Step = ['dialog'];

let universe: Universe;
let sources: string;

/** A world of the name, as a player's zip holds it: its folder with level.dat (random bytes, to compare) and a region file. */
function worldZip(name: string): { path: string; level: Buffer } {
  const level = randomBytes(4096);
  const path = join(sources, `${name}.zip`);
  writeFileSync(path, storedZip({ [`${name}/level.dat`]: level, [`${name}/region/r.0.0.mca`]: randomBytes(8192) }));
  return { path, level };
}

beforeAll(async () => {
  universe = await Universe.start();
  sources = mkdtempSync(join(tmpdir(), 'tolm-worlds-'));
});

afterAll(async () => {
  await universe?.stop();
  if (sources) rmSync(sources, { recursive: true, force: true });
});

/** Ctrl+N, the universe's version as Vanilla, reviewed and installed; waits until the game is ready to play. */
async function createVanillaGame(desktop: Desktop): Promise<void> {
  await desktop.session!.press('n', [KEYS.control]);
  const sheet: Step = ['dialog', 'Create a game'];
  await desktop.waitText('the latest release to be selected', (text) => text === universe.config.version, [sheet, ['css:.version-row[aria-selected="true"] .version-id']]);
  await chooseGameType(desktop, sheet, '/^Vanilla/');
  await installReviewed(desktop, sheet, 'Files to verify');
  await desktop.waitText('the game to be ready', (text) => text.includes('Ready to play'), [AREA]);
}

/** Opens the selected game's details on `tab`; answers the drawer. */
async function openDetails(desktop: Desktop, name: string, tab: string): Promise<Step> {
  await desktop.click(AREA, ['button', 'Manage']);
  const drawer: Step = ['dialog', name];
  await desktop.click(drawer, ['tab', tab]);
  return drawer;
}

async function closeSheet(desktop: Desktop): Promise<void> {
  await desktop.session!.press(KEYS.escape);
  await until('the sheet to close', async () => (await desktop.find(SHEET)) === null);
}

/**
 * From the smart drop sheet that the dropped or chosen world opened: the game is the suggested
 * destination, the review names the world for it, and Confirm imports it; waits for the toast.
 */
async function reviewAndImport(desktop: Desktop, name: string, step: string): Promise<void> {
  const target = await desktop.waitText('the smart drop sheet', (text) => text !== '', [SHEET, ['css:.drop-target-row[aria-checked="true"] strong']], 60_000);
  expect(target).toBe(name);
  expect(await desktop.text(SHEET, ['css:p.eyebrow'])).toBe('SMART DROP / World');
  await desktop.screenshot(`${step}-smart-drop`);
  await desktop.click(SHEET, ['button', 'Review import']);
  const review: Step = ['dialog', 'Review import'];
  const heading = await desktop.waitText('the review', (text) => text !== '', [review, ['css:.review-target']], 60_000);
  expect(heading).toBe(`WORLD → ${name}`);
  await desktop.screenshot(`${step}-review`);
  // The toast of an earlier import must not stand for this one.
  await until('no toast', async () => (await desktop.find(['css:.toast'])) === null);
  await desktop.click(review, ['button', 'Confirm import']);
  await until('the review to close', async () => (await desktop.find(review)) === null);
  await desktop.waitText('the import to finish', (text) => text === IMPORTED, [['css:.toast']], 90_000);
  await desktop.screenshot(`${step}-imported`);
}

/** The game's worlds: the folders in saves/ (or `under` it, for the ones a restore kept aside). */
function worlds(folder: string, under = ''): string[] {
  const saves = join(folder, under, 'saves');
  return existsSync(saves) ? readdirSync(saves).sort() : [];
}

/** An instance of another launcher as Prism Launcher keeps one: instance.cfg, mmc-pack.json and its game folder. */
interface InstanceSetup {
  name: string;
  /** The components besides Minecraft itself: uid and version. */
  loader: [uid: string, version: string] | null;
  world: string;
}

/** Lays the instance out in Prism Launcher's instances folder of the program's home; answers its world's level.dat. */
function prismInstance(home: string, version: string, instance: InstanceSetup): { game: string; level: Buffer } {
  const folder = join(home, 'data', 'PrismLauncher', 'instances', instance.name);
  const game = join(folder, 'minecraft');
  mkdirSync(join(game, 'saves', instance.world), { recursive: true });
  writeFileSync(join(folder, 'instance.cfg'), `InstanceType=OneSix\nname=${instance.name}\n`);
  const components = [{ uid: 'net.minecraft', version }, ...(instance.loader ? [{ uid: instance.loader[0], version: instance.loader[1] }] : [])];
  writeFileSync(join(folder, 'mmc-pack.json'), JSON.stringify({ components, formatVersion: 1 }));
  writeFileSync(join(game, 'options.txt'), 'fov:90\n');
  const level = randomBytes(2048);
  writeFileSync(join(game, 'saves', instance.world, 'level.dat'), level);
  return { game, level };
}

/** The element `script` finds (a function body reading `arguments`), once it is there. */
async function elementBy(desktop: Desktop, what: string, script: string, args: unknown[]): Promise<ElementRef> {
  return until(what, () => desktop.session!.elementBy(script, args));
}

/** The hub's card of the instance `name`: its button. */
const CARD_BUTTON = `const card = [...document.querySelectorAll('.instance-card')].find((li) => li.querySelector('h3')?.textContent === arguments[0]);
return card ? card.querySelector('button') : null;`;

/** The open drop-down's option whose text is `arguments[0]`. */
const OPTION = `return [...document.querySelectorAll('.dropdown-option')].find((option) => option.textContent === arguments[0]) || null;`;

describe('imports in the real window, one flow after another in one program', () => {
  let desktop: Desktop;
  let drag: DragSource | null = null;
  /** The Vanilla game the imports go into: its name, id and folder. */
  let name = '';
  let gameId = '';
  let folder = '';
  let meadow: { path: string; level: Buffer };
  let canyon: { path: string; level: Buffer };
  /** The backup the restore made first, of the content it replaced. */
  let safety = '';

  beforeAll(async () => {
    desktop = await Desktop.start(universe, 'imports');
    await desktop.open();
    await skipTour(desktop);
    await createVanillaGame(desktop);
    const [game] = desktop.state().games;
    name = String(game?.name);
    gameId = String(game?.id);
    folder = join(desktop.home, 'data', 'app.tolm.launcher', 'games', String(game?.folder ?? game?.id));
    await desktop.screenshot('installed');
  }, 170_000);

  afterAll(async () => {
    await drag?.stop();
    await desktop?.stop();
  }, 60_000);

  it('migrates other launchers’ instances from the hub after the install: a failure stays in the hub, each success closes it', async () => {
    const version = universe.config.version;
    const forged = prismInstance(desktop.home, version, { name: 'Forged', loader: ['net.minecraftforge', '47.2.0'], world: 'Keep' });
    // A link in its worlds: the migration copies only real files, and says which one it is.
    symlinkSync(sources, join(forged.game, 'saves', 'Linked'));
    const alpha = prismInstance(desktop.home, version, { name: 'Alpha', loader: ['net.fabricmc.fabric-loader', '0.16.9'], world: 'Meadow Farm' });
    const pals = prismInstance(desktop.home, version, { name: 'Pals', loader: null, world: 'Pals World' });
    const hub: Step = ['dialog', 'Bring your games'];
    const openHub = async () => {
      await desktop.click(['region', 'Other launchers'], ['button', 'Bring your games']);
      await until('the hub to list the instances', async () => (await desktop.session!.execute<number>('return document.querySelectorAll(".instance-card").length;')) === 3, 60_000);
    };
    const importFrom = async (instance: string) => {
      const button = await elementBy(desktop, `the card of ${instance}`, CARD_BUTTON, [instance]);
      await until(`${instance}’s button to take a click`, async () => (await desktop.session!.execute<boolean>('return !arguments[0].disabled;', [button])) && desktop.session!.click(button).then(() => true));
    };

    // The Forge one: worlds only, and its failure shows inside the hub, which works again.
    await openHub();
    await desktop.screenshot('hub');
    await importFrom('Forged');
    const failure = await desktop.waitText('the failure in the hub', (text) => text !== '', [hub, ['css:.inline-error-message']], 60_000);
    expect(failure).toBe(`${join(forged.game, 'saves', 'Linked')} contains a link or junction. TOLM copies only real files; remove the link and try again.`);
    await until('the hub’s buttons to work again', async () => desktop.session!.execute<boolean>('return [...document.querySelectorAll(".instance-card button")].every((button) => !button.disabled);'));
    expect(await desktop.find(['alert', 'Something needs your attention.'])).toBeNull();
    await desktop.screenshot('hub-failed');

    // The Fabric one, a second operation of the run: the hub closes once it is in the library.
    await importFrom('Alpha');
    await until('the hub to close', async () => (await desktop.find(hub)) === null, 90_000);
    await desktop.waitText('the migration to finish', (text) => text === 'Alpha is in your library. Press Install to download its Minecraft files.', [['css:.toast']], 30_000);
    await desktop.screenshot('migrated');

    // The vanilla one, a third: the hub closes again.
    await until('no toast', async () => (await desktop.find(['css:.toast'])) === null);
    await openHub();
    await importFrom('Pals');
    await until('the hub to close again', async () => (await desktop.find(hub)) === null, 90_000);
    await desktop.waitText('the second migration to finish', (text) => text === 'Pals is in your library. Press Install to download its Minecraft files.', [['css:.toast']], 30_000);

    const games = desktop.state().games;
    expect(games.map((game) => game.name)).toEqual([name, 'Alpha', 'Pals']);
    const migrated = (game: string) => join(desktop.home, 'data', 'app.tolm.launcher', 'games', String(games.find((entry) => entry.name === game)?.folder));
    expect(games.find((game) => game.name === 'Alpha')).toMatchObject({ installed: false, loader: '0.16.9', version });
    expect(readFileSync(join(migrated('Alpha'), 'saves', 'Meadow Farm', 'level.dat')).equals(alpha.level)).toBe(true);
    expect(readFileSync(join(migrated('Pals'), 'saves', 'Pals World', 'level.dat')).equals(pals.level)).toBe(true);
    // The failed one left no game and no folder behind.
    expect(readdirSync(join(desktop.home, 'data', 'app.tolm.launcher', 'games')).sort()).toEqual([folder, migrated('Alpha'), migrated('Pals')].map((path) => path.split('/').pop()).sort());
  });

  it('imports a world chosen in the file chooser into the game chosen in the import sheet’s list, under the world’s own name', async () => {
    meadow = worldZip('Meadow');
    const drawer = await openDetails(desktop, 'Pals', 'Mods & packs');
    await desktop.waitText('the migrated world in the content list', (text) => text.includes('Pals World'), [drawer]);
    await desktop.click(drawer, ['button', 'Add content']);
    const importSheet: Step = ['dialog', 'Install'];
    // The migration selected its game: the import sheet's own list takes the Vanilla game back.
    await desktop.waitText('the selected game in the list', (text) => text === `Pals · ${universe.config.version}`, [importSheet, ['button', 'Target game']]);
    expect(await desktop.find(importSheet, ['css:select'])).toBeNull();
    await desktop.click(importSheet, ['button', 'Target game']);
    await desktop.screenshot('import-sheet-list');
    const option = await elementBy(desktop, 'the Vanilla game in the list', OPTION, [`${name} · ${universe.config.version}`]);
    await desktop.session!.click(option);
    await desktop.waitText('the Vanilla game to be the target', (text) => text === `${name} · ${universe.config.version}`, [importSheet, ['button', 'Target game']]);
    expect(desktop.state().selectedGame).toBe(gameId);
    await desktop.screenshot('import-sheet');
    await desktop.click(importSheet, ['button', `/^${CHOOSER}/`]);
    await answerFileChooser(CHOOSER, meadow.path);
    await reviewAndImport(desktop, name, 'chosen');
    expect(worlds(folder)).toEqual(['Meadow']);
    expect(readFileSync(join(folder, 'saves', 'Meadow', 'level.dat')).equals(meadow.level)).toBe(true);

    const details = await openDetails(desktop, name, 'Mods & packs');
    await desktop.waitText('the world in Mods & packs', (text) => text.includes('Meadow'), [details, ['css:.content-list']]);
    await desktop.screenshot('content');
    await closeSheet(desktop);
  });

  it('imports a world dragged onto the window under its own name', async () => {
    canyon = worldZip('Canyon');
    const started = await DragSource.start(canyon.path);
    drag = started.source;
    const launcher = await until('the launcher’s window', () => viewableWindow('Your worlds, ready'));
    const dropped = await dragTo(drag, started.centre, await windowCentre(launcher), async () => (await desktop.find(['css:.drop-overlay'])) !== null);
    expect(dropped, `the drag source said: ${drag.lines.join(' | ')}`).toBe(true);
    await reviewAndImport(desktop, name, 'dropped');
    expect(worlds(folder)).toEqual(['Canyon', 'Meadow']);
    expect(readFileSync(join(folder, 'saves', 'Canyon', 'level.dat')).equals(canyon.level)).toBe(true);
  });

  it('restores the oldest backup after asking once: both worlds leave the game, kept aside, and the backup made first is marked', async () => {
    const drawer = await openDetails(desktop, name, 'Backups');
    const ids = await until('the backups', async () => {
      const shown = await desktop.session!.execute<string[]>('return [...document.querySelectorAll(".backup-row .backup-id")].map((id) => id.textContent);');
      return shown.length >= 2 ? shown : null;
    });
    // Newest first: the ids begin with their time.
    expect([...ids].sort().reverse()).toEqual(ids);
    const oldest = ids[ids.length - 1]!;
    await desktop.screenshot('backups');
    await until('no toast', async () => (await desktop.find(['css:.toast'])) === null);
    await desktop.click(drawer, ['css:.backup-row:last-child'], ['button', 'Restore']);
    const question: Step = ['css:.backup-row:last-child .restore-question'];
    await desktop.waitText('the question', (text) => text.startsWith('Put this game back as it was on '), [drawer, question, ['css:p']]);
    await desktop.screenshot('restore-question');
    await desktop.click(drawer, question, ['button', 'Back up and restore']);
    await desktop.waitText('the restore to finish', (text) => text === RESTORED, [['css:.toast']], 90_000);
    await desktop.screenshot('restored');

    expect(worlds(folder)).toEqual([]);
    // <S> is the backup the restore made first, of the content it replaced.
    const kept = readdirSync(folder).filter((entry) => entry.startsWith('.before-restore-'));
    expect(kept).toHaveLength(1);
    safety = kept[0]!.slice('.before-restore-'.length);
    expect(existsSync(join(desktop.home, 'data', 'app.tolm.launcher', 'backups', gameId, safety, 'backup.json'))).toBe(true);
    expect(worlds(folder, kept[0]!)).toEqual(['Canyon', 'Meadow']);
    expect(readFileSync(join(folder, kept[0]!, 'saves', 'Meadow', 'level.dat')).equals(meadow.level)).toBe(true);
    const transaction = JSON.parse(readFileSync(join(folder, 'transaction.json'), 'utf8')) as Record<string, unknown>;
    expect(transaction).toEqual({ restoredFrom: oldest, schema: 1, state: 'complete' });
    // The sources stay as they were.
    expect(readdirSync(sources).sort()).toEqual(['Canyon.zip', 'Meadow.zip']);

    // The list marks <S>, and only it, as made before a restore.
    await openDetails(desktop, name, 'Backups');
    const marked = await until('the marked backup', async () => {
      const rows = await desktop.session!.execute<Array<[string, string]>>(
        'return [...document.querySelectorAll(".backup-row")].map((row) => [row.querySelector(".backup-id").textContent, row.querySelector(".backup-mark")?.textContent ?? ""]);',
      );
      return rows.length >= 3 ? rows : null;
    });
    expect(marked.filter(([, mark]) => mark !== '')).toEqual([[safety, 'Made automatically before a restore']]);
    await desktop.screenshot('backups-marked');
    await closeSheet(desktop);
  });

  it('brings back a game an interrupted import held, from the backup its details name', async () => {
    // An import stopped half-way, as a kill leaves one: its staging, a world half moved in, and the
    // record naming the backup made before it (here <S>, which holds both worlds).
    const stage = join(folder, '.import-6c1f0e5a-3b2d-4e8f-9a7b-0c1d2e3f4a5b');
    for (const at of [stage, folder]) {
      mkdirSync(join(at, 'saves', 'Half'), { recursive: true });
      writeFileSync(join(at, 'saves', 'Half', 'level.dat'), randomBytes(64));
    }
    writeFileSync(join(folder, 'transaction.json'), JSON.stringify({ backup: safety, schema: 1, stage, state: 'applying' }));
    await createOfflineProfile(desktop, 'Steve');
    await desktop.click(AREA, ['button', 'Play']);
    const refusal = await desktop.waitText('the launch to refuse', (text) => text !== '', [['alert', 'Something needs your attention.'], ['css:.banner-message']], 60_000);
    expect(refusal).toBe(NEEDS_RECOVERY);

    // The game's details name <S> as the backup that brings it back, its Restore button first.
    const drawer = await openDetails(desktop, name, 'Worlds');
    const notice = await desktop.waitText('the backup that brings the game back', (text) => text !== '', [drawer, ['css:.recovery-notice p']]);
    expect(notice).toBe(`An interrupted import left this game between its old and new files. Restore backup ${safety}, made just before the import, to bring it back.`);
    expect(await desktop.text(drawer, ['css:[role="tabpanel"] button'])).toBe('Restore this backup');
    await desktop.screenshot('held-back');
    await until('no toast', async () => (await desktop.find(['css:.toast'])) === null);
    await desktop.click(drawer, ['css:.recovery-notice'], ['button', 'Restore this backup']);
    await desktop.click(drawer, ['css:.recovery-notice .restore-question'], ['button', 'Back up and restore']);
    await desktop.waitText('the recovery to finish', (text) => text === RESTORED, [['css:.toast']], 90_000);
    await desktop.screenshot('recovered');

    expect(worlds(folder)).toEqual(['Canyon', 'Meadow']);
    expect(readFileSync(join(folder, 'saves', 'Canyon', 'level.dat')).equals(canyon.level)).toBe(true);
    expect(existsSync(stage)).toBe(false);
    const recovered = JSON.parse(readFileSync(join(folder, 'transaction.json'), 'utf8')) as Record<string, unknown>;
    expect(recovered).toEqual({ restoredFrom: safety, schema: 1, state: 'complete' });
  });
});
