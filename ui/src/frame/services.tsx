/** The page-wide services handed to every screen through React context. */
import { createContext, useContext, type ReactNode } from 'react';
import type { MotionController } from '../motion/motion';
import type { PageChangeRunner } from '../motion/page-change';
import type { PageController } from '../page/controller';
import type { SoundName } from '../sound/voices';
import type { PageStore } from '../state/store';

export interface PageServices {
  store: PageStore;
  controller: PageController;
  motion: MotionController;
  /** Absent where the page is rendered without a window (tests). */
  pageChange: PageChangeRunner | null;
  playSound(name: SoundName): void;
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
