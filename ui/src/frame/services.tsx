/** The page-wide services handed to every screen through React context. */
import { createContext, useContext, type ReactNode } from 'react';
import type { MotionController } from '../motion/motion';
import type { PageChangeRunner } from '../motion/page-change';
import type { PageController } from '../page/controller';
import type { Platform } from '../platform/platform';
import type { Prefs } from '../platform/prefs';
import type { MusicPlayer } from '../music/player';
import type { LocalSettings } from '../settings/local-settings';
import type { SoundName } from '../sound/voices';
import type { PageStore } from '../state/store';
import type { SupportController } from '../support/support-controller';
import type { FrameController } from './frame-controller';

/** The interface sounds' two settings. */
export interface SoundSettings {
  readonly enabled: boolean;
  readonly volume: number;
  setEnabled(on: boolean): void;
  setVolume(value: number): void;
}

export interface PageServices {
  store: PageStore;
  controller: PageController;
  frame: FrameController;
  settings: LocalSettings;
  /** The page's local storage, read and written through settings/local-prefs.ts. */
  prefs: Prefs;
  /** The window and dialog commands; every op goes through the controller. */
  platform: Platform;
  motion: MotionController;
  /** Absent where the page is rendered without a window (tests). */
  pageChange: PageChangeRunner | null;
  playSound(name: SoundName): void;
  sounds: SoundSettings;
  /** The report sheet's form and the Help page's lists. */
  support: SupportController;
  /** The news feed read the news sheet's Refresh runs. */
  news: { refresh(): Promise<void> };
  /** The music player above every page. */
  music: MusicPlayer;
}

const ServicesContext = createContext<PageServices | null>(null);

export function ServicesProvider({ services, children }: { services: PageServices; children: ReactNode }) {
  return <ServicesContext.Provider value={services}>{children}</ServicesContext.Provider>;
}

export function useServices(): PageServices {
  const services = useContext(ServicesContext);
  if (!services) throw new Error('TOLM: page services missing; render inside <ServicesProvider>');
  return services;
}
