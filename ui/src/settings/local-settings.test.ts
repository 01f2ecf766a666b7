import { describe, expect, it } from 'vitest';
import { liveFlag, memoryPrefs } from '../testing/fakes';
import { LocalSettings, type LocalSettingsEnv } from './local-settings';

function setup(stored: Record<string, string> = {}, systemDark = false) {
  const prefs = memoryPrefs(stored);
  const root = new Map<string, string>();
  const themes: boolean[] = [];
  const trays: boolean[] = [];
  const scheme = liveFlag(systemDark);
  const env: LocalSettingsEnv = {
    prefs,
    systemDark: scheme,
    setRootAttribute: (name, value) => (value === null ? root.delete(name) : root.set(name, value)),
    setWindowTheme: (dark) => themes.push(dark),
    setCloseToTray: (on) => trays.push(on),
  };
  const settings = new LocalSettings(env);
  return { settings, prefs, root, themes, trays, scheme };
}

describe('local settings', () => {
  it('start a fresh profile dark, default size, quitting on close, minimising for games, with release notices only', () => {
    const { settings, root, themes, trays } = setup();
    expect(settings.state).toEqual({
      theme: 'dark',
      interfaceScale: 'default',
      closeToTray: false,
      language: 'en-US',
      gameMode: 'minimize',
      notifyReleases: true,
      notifySnapshots: false,
    });
    expect(Object.fromEntries(root)).toEqual({ 'data-theme': 'dark', 'data-interface-scale': 'default' });
    // Nothing goes to the native side before the page starts.
    expect([themes, trays]).toEqual([[], []]);
    settings.start();
    expect([themes, trays]).toEqual([[true], [false]]);
  });

  it.each<[string, boolean, Record<string, string>, boolean]>([
    ['light', false, { 'data-theme': 'light' }, false],
    ['dark', false, { 'data-theme': 'dark' }, true],
    ['oled', false, { 'data-theme': 'dark', 'data-oled': 'true' }, true],
    ['system', true, {}, true],
    ['system', false, {}, false],
  ])('theme %s with a dark system %s styles the root as %j and sends dark %s', (theme, systemDark, attributes, dark) => {
    const { settings, root, themes, prefs } = setup({ tolm_theme: 'light' }, systemDark);
    settings.start();
    settings.set('theme', theme as never);
    root.delete('data-interface-scale');
    expect(Object.fromEntries(root)).toEqual(attributes);
    expect(themes.at(-1)).toBe(dark);
    expect(prefs.values.get('tolm_theme')).toBe(theme);
  });

  it('sends the theme again on each change of the system scheme, only while it follows the system', () => {
    const { settings, themes, scheme } = setup({ tolm_theme: 'system' }, true);
    settings.start();
    scheme.set(false);
    scheme.set(true);
    expect(themes).toEqual([true, false, true]);
    settings.set('theme', 'light');
    scheme.set(false);
    expect(themes).toEqual([true, false, true, false]);
  });

  it('hands close-to-tray over at start and on every change, and stores it', () => {
    const { settings, trays, prefs } = setup({ tolm_close_to_tray: 'true' });
    settings.start();
    settings.set('closeToTray', false);
    expect(trays).toEqual([true, false]);
    expect(prefs.values.get('tolm_close_to_tray')).toBe('false');
  });

  it('sets the interface size on the root and stores it', () => {
    const { settings, root, prefs } = setup({ tolm_interface_scale: 'large' });
    expect(root.get('data-interface-scale')).toBe('large');
    settings.set('interfaceScale', 'compact');
    expect([root.get('data-interface-scale'), prefs.values.get('tolm_interface_scale')]).toEqual(['compact', 'compact']);
  });
});
