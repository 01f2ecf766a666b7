/**
 * Page changes: inside a view transition when motion is full and the web view
 * has them, otherwise at once with a short settle animation. Both watch the
 * frame rate and report slow frames with the in-page event `tolm-slow-motion`,
 * which turns a "system" motion setting down to reduced.
 */
import { latestRequest, type Ticket } from '../state/latest-request';
import { SLOW_MOTION_EVENT, type MotionMode } from './motion';

/** The content container is the first of these in document order. */
export const CONTENT_SELECTOR = 'main, .settings-content, .page-shell-content';
export const TRANSITION_NAME = 'tolm-content';
export const TRANSITION_ACTIVE_ATTRIBUTE = 'data-view-transition-active';

const SLOW_FRAME_MS = 24;
const TRANSITION_SLOW_FRAMES = 8;
const SETTLE_SLOW_FRAMES = 4;
const SETTLE_MS = 240;
const SETTLE_EASING = 'cubic-bezier(.22, 1, .36, 1)';
const SETTLE_ORDER = ['home', 'skins', 'settings', 'support'];

export interface FrameClock {
  requestFrame(callback: (time: number) => void): number;
  cancelFrame(handle: number): void;
}

/**
 * Counts animation frames that come more than 24 ms after the one before; at
 * `limit` of them calls `onSlow` once and stops. Returns the stop function.
 */
export function watchFrames(clock: FrameClock, limit: number, onSlow: () => void): () => void {
  let previous: number | null = null;
  let slow = 0;
  let handle: number | null = null;
  const tick = (time: number) => {
    handle = null;
    if (previous !== null && time - previous > SLOW_FRAME_MS) slow += 1;
    previous = time;
    if (slow >= limit) {
      onSlow();
      return;
    }
    handle = clock.requestFrame(tick);
  };
  handle = clock.requestFrame(tick);
  return () => {
    if (handle !== null) clock.cancelFrame(handle);
    handle = null;
  };
}

/** +1 when `to` comes at or after `from` in the settle order, else −1. */
export function settleDirection(from: string, to: string): 1 | -1 {
  return SETTLE_ORDER.indexOf(to) >= SETTLE_ORDER.indexOf(from) ? 1 : -1;
}

interface Motion {
  readonly mode: MotionMode;
  readonly hidden: boolean;
}

export class PageChangeRunner {
  /** Each run's ticket: a later run, or the teardown, makes an earlier one's callbacks do nothing. */
  private readonly runs = latestRequest();
  private transition: ViewTransition | null = null;
  private stopWatchdog: (() => void) | null = null;
  private readonly named = new Set<HTMLElement>();

  constructor(
    private readonly win: Window,
    private readonly motion: Motion,
  ) {}

  /**
   * Performs `change`, which must update the DOM before it returns (React:
   * inside `flushSync`). `direction` orients the settle animation.
   */
  run(change: () => void, direction: 1 | -1 = 1): void {
    const current = this.runs.begin();
    this.endTransition(true);

    const doc = this.win.document;
    const container = this.container();
    if (this.motion.mode !== 'full' || typeof doc.startViewTransition !== 'function' || this.motion.hidden || !container) {
      const settle = this.motion.mode === 'full';
      change();
      if (settle) this.settle(direction, current);
      return;
    }

    this.name(container);
    doc.documentElement.setAttribute(TRANSITION_ACTIVE_ATTRIBUTE, 'true');
    const transition = doc.startViewTransition(() => {
      if (!current()) return;
      change();
      const next = this.container();
      if (next) this.name(next);
    });
    this.transition = transition;
    this.watch(TRANSITION_SLOW_FRAMES);
    transition.ready.catch(() => {});
    transition.updateCallbackDone.catch(() => {});
    transition.finished
      .catch(() => {})
      .then(() => {
        if (current()) this.endTransition(false);
      });
  }

  /** Tearing the page down cancels a running transition. */
  dispose(): void {
    this.runs.drop();
    this.endTransition(true);
  }

  private container(): HTMLElement | null {
    return this.win.document.querySelector<HTMLElement>(CONTENT_SELECTOR);
  }

  private name(element: HTMLElement): void {
    element.style.setProperty('view-transition-name', TRANSITION_NAME);
    this.named.add(element);
  }

  private endTransition(skip: boolean): void {
    if (skip) this.transition?.skipTransition();
    this.transition = null;
    this.stopWatchdog?.();
    this.stopWatchdog = null;
    this.win.document.documentElement.setAttribute(TRANSITION_ACTIVE_ATTRIBUTE, 'false');
    for (const element of this.named) element.style.removeProperty('view-transition-name');
    this.named.clear();
  }

  private watch(limit: number): void {
    this.stopWatchdog?.();
    const clock: FrameClock = {
      requestFrame: (callback) => this.win.requestAnimationFrame(callback),
      cancelFrame: (handle) => this.win.cancelAnimationFrame(handle),
    };
    this.stopWatchdog = watchFrames(clock, limit, () => {
      this.stopWatchdog = null;
      this.win.dispatchEvent(new Event(SLOW_MOTION_EVENT));
    });
  }

  private settle(direction: 1 | -1, current: Ticket): void {
    const container = this.container();
    if (!container || typeof container.animate !== 'function') return;
    const animation = container.animate(
      [
        { opacity: 0.35, transform: `translateX(${direction * 12}px)` },
        { opacity: 1, transform: 'none' },
      ],
      { duration: SETTLE_MS, easing: SETTLE_EASING },
    );
    this.watch(SETTLE_SLOW_FRAMES);
    animation.finished
      .catch(() => {})
      .then(() => {
        if (current()) {
          this.stopWatchdog?.();
          this.stopWatchdog = null;
        }
      });
  }
}
