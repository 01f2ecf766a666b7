/**
 * Builds the page-wide services for a real window: the platform adapter over
 * the injected bridge (or the browser preview), the store, the bridge
 * controller, motion, sounds and, when enabled, the performance recorder.
 */
import type { PageServices } from '../frame/services';
import { browserMotionEnv, MotionController } from '../motion/motion';
import { PageChangeRunner } from '../motion/page-change';
import { startPerfRecorder } from '../perf/recorder';
import { findBridge } from '../platform/bridge';
import { createPlatform } from '../platform/platform';
import { createPrefs } from '../platform/prefs';
import { installClickSounds } from '../sound/click-sounds';
import { browserAudioContext, SoundEngine } from '../sound/sounds';
import { anyGameRunning } from '../state/snapshot';
import { PageStore } from '../state/store';
import { PageController } from './controller';

export interface RunningPage {
  services: PageServices;
  /** Connects to the native side; call once the page has rendered. */
  start(): void;
  /** Marks the first render for the recorder (two frames after it). */
  markFirstRender(): void;
  dispose(): void;
}

export function createPageServices(win: Window): RunningPage {
  const prefs = createPrefs(() => win.localStorage);
  const recorder = startPerfRecorder(win, prefs);
  const now = () => win.performance.now();
  const platform = createPlatform(findBridge(win));
  const store = new PageStore();
  const sounds = new SoundEngine({ prefs, now, createContext: browserAudioContext(win) });
  const controller = new PageController({
    platform,
    store,
    prefs,
    sounds,
    mark: recorder?.mark,
    now,
    timers: {
      setTimeout: (run, ms) => win.setTimeout(run, ms),
      clearTimeout: (handle) => win.clearTimeout(handle as number),
    },
  });
  // Read at the first render, while the page still holds the fallback snapshot.
  const motion = new MotionController(browserMotionEnv(win, prefs), store.get().snapshot.data.preferences.reducedMotion);
  const pageChange = new PageChangeRunner(win, motion);

  const teardown: Array<() => void> = [
    store.subscribe(() => motion.setGameRunning(anyGameRunning(store.get().snapshot))),
    installClickSounds(win, (name) => sounds.play(name)),
  ];

  return {
    services: { store, controller, motion, pageChange, playSound: (name) => sounds.play(name) },
    start() {
      teardown.push(controller.start());
    },
    markFirstRender() {
      if (!recorder) return;
      win.requestAnimationFrame(() => win.requestAnimationFrame(() => recorder.mark('first-render')));
    },
    dispose() {
      for (const stop of teardown.splice(0)) stop();
      pageChange.dispose();
      motion.dispose();
    },
  };
}
