import { describe, expect, it, vi } from 'vitest';
import { LINUX_TEXTS } from '../platform/texts';
import { liveFlag, memoryPrefs } from '../testing/fakes';
import {
  effectiveMotion,
  motionReason,
  MotionController,
  readMotionSetting,
  type MotionEnv,
  type MotionInputs,
} from './motion';
import { watchFrames } from './page-change';

const calm: MotionInputs = { setting: 'system', systemReduced: false, hidden: false, gameRunning: false, slowed: false };

describe('effective motion and its reason', () => {
  it.each<[Partial<MotionInputs>, string, string]>([
    [{}, 'full', 'Full motion: smooth page changes and tactile controls.'],
    [{ setting: 'full' }, 'full', 'Full motion: smooth page changes and tactile controls.'],
    [{ setting: 'reduced' }, 'reduced', 'Reduced motion: instant, calm page changes.'],
    [{ setting: 'off' }, 'off', 'Animations are off.'],
    [{ setting: 'full', systemReduced: true }, 'reduced', 'System reduced motion is enabled. Turn it off in your desktop’s Accessibility settings to see full transitions.'],
    [{ slowed: true }, 'reduced', 'Motion was reduced for performance. Select Full to try again.'],
    [{ setting: 'full', gameRunning: true }, 'off', 'Motion is paused while a game is running.'],
    [{ setting: 'off', gameRunning: true }, 'off', 'Animations are off.'],
    [{ gameRunning: true, systemReduced: true }, 'off', 'Motion is paused while a game is running.'],
    [{ setting: 'full', hidden: true }, 'off', 'Animations are off.'],
    [{ hidden: true, systemReduced: true }, 'off', LINUX_TEXTS.systemReducedMotion],
  ])('%j gives %s', (change, mode, reason) => {
    const inputs = { ...calm, ...change };
    expect(effectiveMotion(inputs)).toBe(mode);
    expect(motionReason(inputs)).toBe(reason);
  });

  it.each<[string | null, boolean, string]>([
    ['full', true, 'full'],
    ['off', false, 'off'],
    [null, false, 'system'],
    [null, true, 'reduced'],
    ['fast', true, 'reduced'],
    ['fast', false, 'system'],
  ])('stored %s with the library asking reduced %s reads %s', (stored, reduced, setting) => {
    expect(readMotionSetting(stored, reduced)).toBe(setting);
  });
});

function fakeEnv(stored: Record<string, string> = {}) {
  const prefs = memoryPrefs(stored);
  const attributes = new Map<string, string>();
  const sent: string[] = [];
  const handlers = new Map<string, () => void>();
  const env: MotionEnv = {
    prefs,
    systemReduced: liveFlag(),
    hidden: liveFlag(),
    setRootAttribute: (name, value) => void attributes.set(name, value),
    dispatch: (event) => void sent.push(event),
    listen(event, handler) {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
  };
  const slowFrames = () => handlers.get('tolm-slow-motion')?.();
  return { env, prefs, attributes, sent, slowFrames };
}

describe('MotionController', () => {
  it('writes the mode to the root and announces each change', () => {
    const { env, attributes, sent, prefs } = fakeEnv({ tolm_motion: 'full' });
    const motion = new MotionController(env, false);
    expect(attributes.get('data-motion')).toBe('full');
    expect(attributes.get('data-motion-paused')).toBe('false');

    motion.setGameRunning(true);
    expect(attributes.get('data-motion')).toBe('off');
    expect(attributes.get('data-motion-paused')).toBe('true');
    expect(sent).toEqual(['tolm-motion-change']);

    motion.choose('reduced');
    expect(prefs.values.get('tolm_motion')).toBe('reduced');
    expect(sent).toHaveLength(2);
  });

  it('turns a system setting down on slow frames until a setting is chosen', () => {
    const { env, slowFrames } = fakeEnv();
    const motion = new MotionController(env, false);
    slowFrames();
    expect(motion.state).toMatchObject({ mode: 'reduced', reason: 'Motion was reduced for performance. Select Full to try again.' });

    motion.choose('system');
    expect(motion.mode).toBe('full');
  });

  it('ignores slow frames under an explicit full setting', () => {
    const { env, slowFrames } = fakeEnv({ tolm_motion: 'full' });
    const motion = new MotionController(env, false);
    slowFrames();
    expect(motion.mode).toBe('full');
  });

  it('follows the system preference and the page visibility live', () => {
    const { env } = fakeEnv();
    const motion = new MotionController(env, false);
    const listener = vi.fn();
    motion.subscribe(listener);
    (env.systemReduced as ReturnType<typeof liveFlag>).set(true);
    expect(motion.mode).toBe('reduced');
    (env.hidden as ReturnType<typeof liveFlag>).set(true);
    expect(motion.state).toMatchObject({ mode: 'off', paused: true });
    expect(listener).toHaveBeenCalledTimes(2);
  });
});

describe('watchFrames', () => {
  function frames() {
    let pending: ((time: number) => void) | null = null;
    return {
      clock: {
        requestFrame(callback: (time: number) => void) {
          pending = callback;
          return 1;
        },
        cancelFrame() {
          pending = null;
        },
      },
      /** Delivers frames at these times while the watcher still asks for them. */
      deliver(times: number[]) {
        for (const time of times) {
          const callback = pending;
          pending = null;
          callback?.(time);
        }
      },
      get waiting() {
        return pending !== null;
      },
    };
  }

  it('reports once at the limit of frames more than 24 ms apart, then stops', () => {
    const source = frames();
    const onSlow = vi.fn();
    watchFrames(source.clock, 4, onSlow);
    // Gaps: 24 (not slow), 25, 16, 40, 30, 100.
    source.deliver([0, 24, 49, 65, 105, 135, 235]);
    expect(onSlow).toHaveBeenCalledTimes(1);
    expect(source.waiting).toBe(false);
  });

  it('stops watching when told', () => {
    const source = frames();
    const onSlow = vi.fn();
    const stop = watchFrames(source.clock, 1, onSlow);
    source.deliver([0]);
    stop();
    source.deliver([100]);
    expect(onSlow).not.toHaveBeenCalled();
  });
});
