/** Stand-ins for the page's outside world, shared by the unit tests. */
import { FrameController } from '../frame/frame-controller';
import type { PageServices } from '../frame/services';
import { MusicPlayer } from '../music/player';
import { LocalSettings } from '../settings/local-settings';
import { MotionController, type LiveFlag, type MotionEnv } from '../motion/motion';
import { PageController } from '../page/controller';
import type { NativeEventHandler, TolmBridge } from '../platform/bridge';
import { createPlatform } from '../platform/platform';
import type { Prefs } from '../platform/prefs';
import { PageStore } from '../state/store';
import { SupportController } from '../support/support-controller';
import type { Operation } from '../state/operation';
import { FALLBACK_SNAPSHOT, type Game, type Snapshot } from '../state/snapshot';

/** Preferences in a map; `unreadable` keys read as a storage that refuses to answer. */
export function memoryPrefs(
  initial: Record<string, string> = {},
  unreadable: readonly string[] = [],
): Prefs & { values: Map<string, string> } {
  const values = new Map(Object.entries(initial));
  const read = (key: string) => (unreadable.includes(key) ? undefined : (values.get(key) ?? null));
  return {
    values,
    get: (key) => read(key) ?? null,
    read,
    set: (key, value) => void values.set(key, value),
    remove: (key) => void values.delete(key),
  };
}

export interface DispatchCall {
  op: string;
  args: unknown;
}

/**
 * A bridge whose `dispatch` answers through `answer` (a thrown string becomes
 * the native rejection text) and that can emit native events.
 */
export function fakeBridge(answer: (op: string, args: unknown) => unknown) {
  const calls: DispatchCall[] = [];
  const handlers = new Set<NativeEventHandler>();
  const bridge: TolmBridge = {
    async invoke(command, request) {
      if (command !== 'dispatch') throw `no ${command} here`;
      const { op, args } = request as DispatchCall;
      calls.push({ op, args });
      return answer(op, args);
    },
    listen(handler) {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
    window: {
      minimize: async () => {},
      toggleMaximize: async () => {},
      close: async () => {},
      isMaximized: async () => false,
      startDragging: async () => {},
    },
    dialog: { open: async () => null, save: async () => null },
  };
  return {
    bridge,
    calls,
    ops: () => calls.map((call) => call.op),
    emit(event: string, payload: unknown) {
      for (const handler of [...handlers]) handler(event, payload);
    },
  };
}

/** Timers that fire only when a test advances their clock. */
export function manualTimers() {
  const pending = new Map<number, { run: () => void; at: number }>();
  let now = 0;
  let next = 1;
  return {
    timers: {
      setTimeout(run: () => void, ms: number) {
        pending.set(next, { run, at: now + ms });
        return next++;
      },
      clearTimeout(handle: unknown) {
        pending.delete(handle as number);
      },
    },
    advance(ms: number) {
      now += ms;
      for (const [handle, timer] of [...pending]) {
        if (timer.at <= now) {
          pending.delete(handle);
          timer.run();
        }
      }
    },
  };
}

/** A promise together with the functions that settle it, for replies that arrive late. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function game(id: string, name = `Game ${id}`): Game {
  return {
    id,
    folder: null,
    name,
    version: '1.21.4',
    loader: null,
    memory: 4096,
    width: null,
    height: null,
    jvmArgs: [],
    installed: true,
    verified: null,
    created: '2025-01-01T00:00:00+00:00',
    lastPlayed: null,
    playtime: 0,
    notes: '',
    tags: [],
  };
}

export function snapshotWith(games: Game[], selectedGame: string | null, running: Record<string, number> = {}): Snapshot {
  return {
    ...FALLBACK_SNAPSHOT,
    data: { ...FALLBACK_SNAPSHOT.data, games, selectedGame },
    running,
  };
}

export function operation(change: Partial<Operation> = {}): Operation {
  return {
    id: 'op-1',
    gameId: '',
    phase: 'downloading',
    message: '',
    done: 0,
    total: 0,
    files: 0,
    speed: 0,
    error: null,
    ...change,
  };
}

/** A live flag that a test sets; each change is announced to its subscribers. */
export function liveFlag(initial = false): LiveFlag & { set(value: boolean): void } {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    subscribe(onChange) {
      listeners.add(onChange);
      return () => listeners.delete(onChange);
    },
    set(next) {
      value = next;
      for (const listener of listeners) listener();
    },
  };
}

/** A motion environment that never changes: no system preference, always visible. */
export function staticMotionEnv(prefs: Prefs = memoryPrefs()): MotionEnv {
  const never: LiveFlag = { get: () => false, subscribe: () => () => {} };
  return {
    prefs,
    systemReduced: never,
    hidden: never,
    setRootAttribute: () => {},
    dispatch: () => {},
    listen: () => () => {},
  };
}

/** Page services for rendering without a window; `bridge` null is the browser preview. */
export function testServices(bridge: TolmBridge | null = null, prefs: Prefs = memoryPrefs()): PageServices {
  const store = new PageStore();
  const platform = createPlatform(bridge);
  const controller = new PageController({
    platform,
    store,
    prefs,
    sounds: { play: () => {} },
    now: () => 0,
    timers: { setTimeout: () => 0, clearTimeout: () => {} },
  });
  const frame = new FrameController({ store, controller, prefs, playSound: () => {}, now: () => 0, sendSkinDrop: () => {} });
  const settings = new LocalSettings({
    prefs,
    systemDark: { get: () => false, subscribe: () => () => {} },
    setRootAttribute: () => {},
    setWindowTheme: () => {},
    setCloseToTray: () => {},
  });
  let enabled = true;
  let volume = 0.7;
  const support = new SupportController({
    store,
    controller,
    timers: { setTimeout: () => 0, clearTimeout: () => {} },
    writeClipboard: async () => {},
  });
  return {
    support,
    store,
    controller,
    frame,
    settings,
    prefs,
    platform,
    motion: new MotionController(staticMotionEnv(prefs), false),
    pageChange: null,
    playSound: () => {},
    news: { refresh: async () => {} },
    music: new MusicPlayer({ prefs, store, desktop: platform.desktop, callOp: (op, args) => controller.callOp(op, args as never), win: globalThis as unknown as Window }),
    sounds: {
      get enabled() {
        return enabled;
      },
      get volume() {
        return volume;
      },
      setEnabled: (on) => void (enabled = on),
      setVolume: (value) => void (volume = value),
    },
  };
}
