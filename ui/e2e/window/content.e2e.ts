/**
 * Content in the real window: a Fabric game created through the create sheet,
 * then a mod found in Discover and installed into it from the universe's fake
 * Modrinth ("Window Mod", whose one version holds window-mod.jar). The jar and
 * its manifest entry are checked on disk; a screenshot of the toast is kept.
 * Then the Fabric game plays: its loader's KnotClient starts the fake game.
 */
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { KEYS } from './webdriver';
import { chooseGameType, createOfflineProfile, Desktop, installReviewed, Universe, skipTour, until, windowMapState, type Step } from './world';

const JAR = 'mods/window-mod.jar';
const GAME_WINDOW = 'TOLM fake game';
const AREA: Step = ['region', 'Selected game'];

let universe: Universe;

beforeAll(async () => {
  universe = await Universe.start();
});

afterAll(async () => {
  await universe?.stop();
});

/** Ctrl+N, the universe's version with Fabric's first build, reviewed and installed; waits until the install ends. */
async function createFabricGame(desktop: Desktop): Promise<void> {
  await desktop.session!.press('n', [KEYS.control]);
  const sheet: Step = ['dialog', 'Create a game'];
  await desktop.waitText('the latest release to be selected', (text) => text === universe.config.version, [sheet, ['css:.version-row[aria-selected="true"] .version-id']]);
  await chooseGameType(desktop, sheet, '/^Fabric/');
  await desktop.waitText('the loader build', (text) => text.includes('0.14.21'), [sheet]);
  await installReviewed(desktop, sheet, `${universe.config.version} · Fabric`);
}

describe('content in the real window', () => {
  it('finds a mod in Discover and installs it into a Fabric game: the jar, its manifest entry and the toast; then plays the game', async () => {
    const desktop = await Desktop.start(universe, 'content');
    try {
      await desktop.open();
      await skipTour(desktop);
      await createOfflineProfile(desktop, 'Alex');
      await createFabricGame(desktop);
      const [game] = desktop.state().games;
      const name = `Fabric ${universe.config.version}`;
      expect(game?.name).toBe(name);

      await desktop.session!.press('3', [KEYS.alt]);
      await until('Discover', () => desktop.find(['css:main[data-page="discover"]']));
      // The page may still be moving in: the search box takes text once it can be reached.
      const search: Step = ['css:input[type="search"][aria-label="Search"]'];
      await desktop.click(search);
      await desktop.fill('window', search);
      await desktop.click(['button', 'Window Mod, details']);
      const drawer: Step = ['dialog', 'Window Mod'];
      const plan = await desktop.waitText('the install plan', (text) => text.includes(JAR), [drawer, ['region', 'Install plan']]);
      expect(plan).toContain(`Will add to ${name}`);

      await desktop.click(drawer, ['button', 'Install']);
      await desktop.waitText('the toast', (text) => text === `Window Mod added to ${name}.`, [['css:.toast']]);
      await desktop.waitText('the project to show installed', (text) => text.trim() === 'Installed', [drawer, ['css:.discover-install']]);
      await desktop.screenshot('installed');

      const folder = join(desktop.home, 'data', 'app.tolm.launcher', 'games', String(game?.folder ?? game?.id));
      const jar = readFileSync(join(folder, JAR));
      expect(jar.subarray(0, 2).toString('latin1')).toBe('PK');
      expect(jar.includes('fabric.mod.json')).toBe(true);
      const manifest = JSON.parse(readFileSync(join(folder, 'tolm-content.json'), 'utf8')) as { items: Record<string, Record<string, unknown>> };
      expect(Object.keys(manifest.items)).toEqual([JAR]);
      expect(manifest.items[JAR]).toMatchObject({
        dependency: false,
        project: 'WinMod00',
        provider: 'modrinth',
        sha1: createHash('sha1').update(jar).digest('hex'),
      });

      // Play the Fabric game; the launcher stays open beside it.
      await desktop.click(drawer, ['button', 'Close']);
      await until('the drawer to close', async () => (await desktop.find(drawer)) === null);
      await desktop.session!.execute('localStorage.setItem("tolm_game_mode", "open");');
      await desktop.session!.press('1', [KEYS.alt]);
      await desktop.click(AREA, ['button', 'Play']);
      await until('the game’s window', async () => (await windowMapState(GAME_WINDOW)) === 'IsViewable', 60_000);
      await desktop.waitText('the game to run', (text) => text.includes('Running'), [AREA]);
      await desktop.screenshot('running');
      await desktop.click(AREA, ['button', 'Stop Minecraft']);
      await desktop.click(['dialog', 'Stop Minecraft?'], ['button', 'Stop game']);
      await until('the game’s window to go', async () => (await windowMapState(GAME_WINDOW)) === null, 60_000);
      await desktop.click(AREA, ['button', 'Manage']);
      const details: Step = ['dialog', name];
      await desktop.click(details, ['tab', 'Logs']);
      const log = await desktop.waitText('the game’s log', (text) => text.includes('WINDOW SHOWN'), [details, ['css:pre']]);
      expect(log).toContain('KNOT CLIENT STARTED');
      expect(log).toContain('FAKE GAME STARTED');
    } finally {
      await desktop.stop();
    }
  });
});
