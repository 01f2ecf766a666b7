/**
 * The settings the page keeps itself and applies at once: theme, interface
 * size, close-to-tray, language, game mode and the news notices. Each change
 * is stored, written to the root element for the style sheet where it styles
 * the page, and handed to the native side where the window follows it.
 */
import type { LiveFlag } from '../motion/motion';
import type { Prefs } from '../platform/prefs';
import {
  LOCAL_PREFS,
  readPref,
  writePref,
  type GameMode,
  type InterfaceScale,
  type Language,
  type PrefKey,
  type Theme,
} from './local-prefs';

export interface LocalSettingsState {
  theme: Theme;
  interfaceScale: InterfaceScale;
  closeToTray: boolean;
  language: Language;
  gameMode: GameMode;
  notifyReleases: boolean;
  notifySnapshots: boolean;
}

export interface LocalSettingsEnv {
  prefs: Prefs;
  /** The system asks for a dark scheme, followed live. */
  systemDark: LiveFlag;
  /** Sets a root attribute; null removes it. */
  setRootAttribute(name: string, value: string | null): void;
  /** In the desktop window only: the window's own theme follows (failures go to the banner). */
  setWindowTheme(dark: boolean): void;
  /** In the desktop window only: the native close rule follows (failures ignored). */
  setCloseToTray(on: boolean): void;
}

/** Whether a theme shows dark colours, with the system's wish for "system". */
export function isDarkTheme(theme: Theme, systemDark: boolean): boolean {
  return theme === 'dark' || theme === 'oled' || (theme === 'system' && systemDark);
}

/** The root attributes a theme sets; null removes one. */
export function themeAttributes(theme: Theme): { 'data-theme': string | null; 'data-oled': string | null } {
  return {
    'data-theme': theme === 'system' ? null : theme === 'light' ? 'light' : 'dark',
    'data-oled': theme === 'oled' ? 'true' : null,
  };
}

type Stored = { [K in keyof LocalSettingsState]: PrefKey<LocalSettingsState[K]> };

const STORED: Stored = {
  theme: LOCAL_PREFS.theme,
  interfaceScale: LOCAL_PREFS.interfaceScale,
  closeToTray: LOCAL_PREFS.closeToTray,
  language: LOCAL_PREFS.language,
  gameMode: LOCAL_PREFS.gameMode,
  notifyReleases: LOCAL_PREFS.notifyReleases,
  notifySnapshots: LOCAL_PREFS.notifySnapshots,
};

export class LocalSettings {
  private current: LocalSettingsState;
  private readonly listeners = new Set<() => void>();
  private stopSystem: (() => void) | null = null;

  constructor(private readonly env: LocalSettingsEnv) {
    const read = <K extends keyof LocalSettingsState>(key: K) => readPref(env.prefs, STORED[key]);
    this.current = {
      theme: read('theme'),
      interfaceScale: read('interfaceScale'),
      closeToTray: read('closeToTray'),
      language: read('language'),
      gameMode: read('gameMode'),
      notifyReleases: read('notifyReleases'),
      notifySnapshots: read('notifySnapshots'),
    };
    // What the page applies at start is stored at start, so a value that read as its default now reads the same way stored.
    writePref(env.prefs, LOCAL_PREFS.theme, this.current.theme);
    writePref(env.prefs, LOCAL_PREFS.interfaceScale, this.current.interfaceScale);
    writePref(env.prefs, LOCAL_PREFS.closeToTray, this.current.closeToTray);
    // The style sheet needs these before the first paint, also in the browser preview.
    this.styleTheme();
    env.setRootAttribute('data-interface-scale', this.current.interfaceScale);
  }

  get state(): LocalSettingsState {
    return this.current;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Hands the stored theme and close-to-tray choice to the native side and follows the system's scheme. */
  start(): () => void {
    this.applyTheme();
    this.env.setCloseToTray(this.current.closeToTray);
    this.stopSystem = this.env.systemDark.subscribe(() => {
      if (this.current.theme === 'system') this.applyTheme();
    });
    return () => {
      this.stopSystem?.();
      this.stopSystem = null;
    };
  }

  set<K extends keyof LocalSettingsState>(key: K, value: LocalSettingsState[K]): void {
    this.current = { ...this.current, [key]: value };
    writePref(this.env.prefs, STORED[key], value);
    if (key === 'theme') this.applyTheme();
    if (key === 'interfaceScale') this.env.setRootAttribute('data-interface-scale', this.current.interfaceScale);
    if (key === 'closeToTray') this.env.setCloseToTray(this.current.closeToTray);
    for (const listener of [...this.listeners]) listener();
  }

  private styleTheme(): void {
    for (const [name, value] of Object.entries(themeAttributes(this.current.theme))) this.env.setRootAttribute(name, value);
  }

  private applyTheme(): void {
    this.styleTheme();
    this.env.setWindowTheme(isDarkTheme(this.current.theme, this.env.systemDark.get()));
  }
}
