/**
 * The web view itself in the real window: pages drawn after a resize with
 * full motion, changed without the engine's view transitions, and the page coming back, with its notice and
 * where the player was, after its web process was killed, once and then again within a minute (which turns
 * hardware acceleration off), and on Home after a third crash that came before the player moved on.
 * Screenshots under build/test-artifacts/window/.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { KEYS } from './webdriver';
import { Desktop, Universe, skipTour, until } from './world';

const RELOADED = 'The page stopped unexpectedly and was reloaded.';

let universe: Universe;
let desktop: Desktop;

beforeAll(async () => {
  universe = await Universe.start();
  desktop = await Desktop.start(universe, 'web-view');
  await desktop.open();
  await skipTour(desktop);
});

afterAll(async () => {
  await desktop?.stop();
  await universe?.stop();
});

/** Whether the page's compositing is hardware accelerated, as its 3D-transform media feature tells. */
function accelerated(): Promise<boolean> {
  return desktop.session!.execute<boolean>("return matchMedia('(-webkit-transform-3d)').matches;");
}

describe('the web view in the real window', () => {
  it('draws each page changed to after a resize, with full motion', async () => {
    await desktop.session!.press(',', [KEYS.control]);
    await desktop.click(['css:[role="radiogroup"][aria-label="Animations"]'], ['radio', 'Full']);
    await desktop.resize(1100, 700);
    // This engine's view transitions leave the content unpainted after a resize: pages change without them.
    await desktop.session!.execute(`window.tolmTransitions = [];
      new MutationObserver(() => window.tolmTransitions.push(document.documentElement.dataset.viewTransitionActive))
        .observe(document.documentElement, { attributeFilter: ['data-view-transition-active'] });`);
    for (const [key, page] of [
      ['2', 'library'],
      ['3', 'discover'],
      ['1', 'home'],
      ['2', 'library'],
      ['1', 'home'],
    ] as const) {
      await desktop.session!.press(key, [KEYS.alt]);
      await until(`the ${page} page`, () => desktop.find([`css:main[data-page="${page}"]`]));
      await desktop.screenshot(`resized-${page}`);
    }
    expect(await desktop.session!.execute<string[]>('return window.tolmTransitions;')).not.toContain('true');
    await desktop.resize(1280, 800);
    await desktop.session!.press(',', [KEYS.control]);
    await until('Settings', () => desktop.find(['css:.settings-content']));
    await desktop.screenshot('resized-back-settings');
  });

  it('loads the page again after its web process is killed, where the player was once, and says so; a second crash soon turns acceleration off', async () => {
    await desktop.session!.press('1', [KEYS.alt]);
    await until('Home', () => desktop.find(['css:main[data-page="home"]']));
    expect(await accelerated()).toBe(true);
    // The first crash comes on a page, the second in a sheet over another page.
    const places = [
      { crash: 'crash', page: 'settings', sheet: null, go: () => desktop.session!.press(',', [KEYS.control]) },
      {
        crash: 'crash-again',
        page: 'support',
        sheet: 'Report a problem',
        go: async () => {
          await desktop.click(['css:.sidebar [data-place="support"]']);
          await desktop.click(['button', '/^Report a problem/']);
        },
      },
    ];
    for (const { crash, page, sheet, go } of places) {
      await go();
      await until(`the ${page} page`, () => desktop.find([`css:main[data-page="${page}"]`]));
      if (sheet) await until(sheet, () => desktop.find(['dialog', sheet]));
      const killed = desktop.webProcesses();
      expect(killed.length).toBeGreaterThan(0);
      for (const pid of killed) process.kill(pid, 'SIGKILL');
      await desktop.reconnect();
      await desktop.waitText('the notice', (text) => text === RELOADED, [['css:.toast']], 60_000);
      await desktop.screenshot(crash);
      // The new document's bridge answers, and comes back where the player was, without a failure.
      await until(`the ${page} page again`, () => desktop.find([`css:main[data-page="${page}"]`]));
      if (sheet) expect(await until(`${sheet} again`, () => desktop.find(['dialog', sheet]))).not.toBeNull();
      else expect(await desktop.find(['css:[role="dialog"]'])).toBeNull();
      expect(await desktop.find(['alert', 'Something needs your attention.'])).toBeNull();
      expect(desktop.webProcesses().some((pid) => killed.includes(pid))).toBe(false);
      // The first crash keeps hardware acceleration; the second, within the minute, turns it off.
      expect(await accelerated()).toBe(crash === 'crash');
    }
    // The page comes back there once: a crash before the player moves on comes back on Home.
    const killed = desktop.webProcesses();
    for (const pid of killed) process.kill(pid, 'SIGKILL');
    await desktop.reconnect();
    await desktop.waitText('the notice', (text) => text === RELOADED, [['css:.toast']], 60_000);
    await until('Home after the third crash', () => desktop.find(['css:main[data-page="home"]']));
    expect(await desktop.find(['css:[role="dialog"]'])).toBeNull();
  });
});
