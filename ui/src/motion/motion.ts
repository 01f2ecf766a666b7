/**
 * How much the page animates: the user's motion setting combined with the
 * system's reduced-motion wish, the page's visibility, a running game and the
 * slow-frame fallback. The controller writes the effective mode to the root
 * element for the style sheet and announces each change in-page.
 */
import { PLATFORM_TEXTS } from '../platform/texts';
import type { Prefs } from '../platform/prefs';
import { LOCAL_PREFS, MOTION_SETTINGS, writePref, type MotionSetting } from '../settings/local-prefs';

export type { MotionSetting };
export type MotionMode = 'full' | 'reduced' | 'off';
export const MOTION_CHANGE_EVENT = 'tolm-motion-change';
export const SLOW_MOTION_EVENT = 'tolm-slow-motion';

export interface MotionInputs {
  setting: MotionSetting;
  systemReduced: boolean;
  hidden: boolean;
  gameRunning: boolean;
  slowed: boolean;
}

/** The stored setting; without a valid one, "reduced" when the library asks for reduced motion. */
export function readMotionSetting(stored: string | null, reducedMotionPreference: boolean): MotionSetting {
  if (stored !== null && (MOTION_SETTINGS as readonly string[]).includes(stored)) return stored as MotionSetting;
  return reducedMotionPreference ? 'reduced' : 'system';
}

export function effectiveMotion(inputs: MotionInputs): MotionMode {
  if (inputs.gameRunning || inputs.hidden || inputs.setting === 'off') return 'off';
  if (inputs.systemReduced || inputs.slowed || inputs.setting === 'reduced') return 'reduced';
  return 'full';
}

export function motionPaused(inputs: Pick<MotionInputs, 'gameRunning' | 'hidden'>): boolean {
  return inputs.gameRunning || inputs.hidden;
}

/** The line the settings row shows under the motion choice. */
export function motionReason(inputs: MotionInputs): string {
  const mode = effectiveMotion(inputs);
  if (inputs.setting === 'off') return 'Animations are off.';
  if (inputs.gameRunning) return 'Motion is paused while a game is running.';
  if (inputs.systemReduced) return PLATFORM_TEXTS.systemReducedMotion;
  if (inputs.slowed) return 'Motion was reduced for performance. Select Full to try again.';
  if (mode === 'off') return 'Animations are off.';
  if (mode === 'reduced') return 'Reduced motion: instant, calm page changes.';
  return 'Full motion: smooth page changes and tactile controls.';
}

/** A flag that the environment keeps current and announces changes of. */
export interface LiveFlag {
  get(): boolean;
  subscribe(onChange: () => void): () => void;
}

export interface MotionEnv {
  prefs: Prefs;
  systemReduced: LiveFlag;
  hidden: LiveFlag;
  setRootAttribute(name: string, value: string): void;
  /** Sends an in-page event on the window. */
  dispatch(event: string): void;
  /** Listens for an in-page event on the window. */
  listen(event: string, handler: () => void): () => void;
}

export interface MotionState {
  setting: MotionSetting;
  mode: MotionMode;
  paused: boolean;
  reason: string;
}

export class MotionController {
  private setting: MotionSetting;
  private slowed = false;
  private gameRunning = false;
  private current: MotionState;
  private readonly listeners = new Set<() => void>();
  private readonly stops: Array<() => void> = [];

  /** `reducedMotionPreference`: the library's `reducedMotion` as the page holds it at its first render. */
  constructor(
    private readonly env: MotionEnv,
    reducedMotionPreference: boolean,
  ) {
    this.setting = readMotionSetting(env.prefs.get(LOCAL_PREFS.motion.key), reducedMotionPreference);
    this.current = this.compute();
    this.stops.push(
      env.systemReduced.subscribe(() => this.apply()),
      env.hidden.subscribe(() => this.apply()),
      env.listen(SLOW_MOTION_EVENT, () => this.onSlowFrames()),
    );
    this.write();
  }

  get state(): MotionState {
    return this.current;
  }

  get mode(): MotionMode {
    return this.current.mode;
  }

  get hidden(): boolean {
    return this.env.hidden.get();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The user picked a setting: it is stored and the slow-frame fallback is forgotten. */
  choose(setting: MotionSetting): void {
    this.setting = setting;
    this.slowed = false;
    this.apply();
  }

  setGameRunning(running: boolean): void {
    if (this.gameRunning === running) return;
    this.gameRunning = running;
    this.apply();
  }

  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
  }

  private onSlowFrames(): void {
    if (this.setting !== 'system' || this.slowed) return;
    this.slowed = true;
    this.apply();
  }

  private compute(): MotionState {
    const inputs: MotionInputs = {
      setting: this.setting,
      systemReduced: this.env.systemReduced.get(),
      hidden: this.env.hidden.get(),
      gameRunning: this.gameRunning,
      slowed: this.slowed,
    };
    return { setting: this.setting, mode: effectiveMotion(inputs), paused: motionPaused(inputs), reason: motionReason(inputs) };
  }

  private apply(): void {
    const before = this.current;
    const after = this.compute();
    this.current = after;
    if (after.setting === before.setting && after.mode === before.mode && after.paused === before.paused) {
      if (after.reason !== before.reason) this.notify();
      return;
    }
    this.write();
    this.env.dispatch(MOTION_CHANGE_EVENT);
    this.notify();
  }

  private write(): void {
    writePref(this.env.prefs, LOCAL_PREFS.motion, this.current.setting);
    this.env.setRootAttribute('data-motion', this.current.mode);
    this.env.setRootAttribute('data-motion-paused', String(this.current.paused));
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

export function mediaFlag(win: Window, query: string): LiveFlag {
  const media = typeof win.matchMedia === 'function' ? win.matchMedia(query) : null;
  return {
    get: () => media?.matches ?? false,
    subscribe(onChange) {
      if (!media) return () => {};
      media.addEventListener('change', onChange);
      return () => media.removeEventListener('change', onChange);
    },
  };
}

/** The motion environment of a real window. */
export function browserMotionEnv(win: Window, prefs: Prefs): MotionEnv {
  const doc = win.document;
  return {
    prefs,
    systemReduced: mediaFlag(win, '(prefers-reduced-motion: reduce)'),
    hidden: {
      get: () => doc.visibilityState === 'hidden',
      subscribe(onChange) {
        doc.addEventListener('visibilitychange', onChange);
        return () => doc.removeEventListener('visibilitychange', onChange);
      },
    },
    setRootAttribute: (name, value) => doc.documentElement.setAttribute(name, value),
    dispatch: (event) => win.dispatchEvent(new Event(event)),
    listen(event, handler) {
      win.addEventListener(event, handler);
      return () => win.removeEventListener(event, handler);
    },
  };
}
