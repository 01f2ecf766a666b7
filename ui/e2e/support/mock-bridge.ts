/**
 * A stand-in for the desktop shell's bridge (`window.__TOLM__`), injected
 * before the page's own scripts. It answers `dispatch` ops from fixtures,
 * records every command, and lets a test emit native events into the page.
 * It also records which sources the page's sound engine starts.
 */
import type { BrowserContext, Page } from 'playwright-core';
import { expect } from 'vitest';
import { openPage, type OpenedPage, type OpenOptions } from './page';

/** An answer; a failure with a `reason` rejects as the shell does for a failure of a named kind. */
export type MockReply = { ok: unknown } | { error: string; reason?: string };

export interface MockFixtures {
  /** Replies by op name; an op without one is refused with "mock: no reply for <op>". */
  replies: Record<string, MockReply>;
  /** The reply of `check_update`; refused when absent. `replies` may also answer it and `install_update` by name. */
  checkUpdate?: MockReply;
  /** Installs Playwright's fake clock at this wall-clock time (ms since 1970) before the page loads. */
  clockAt?: number;
  /** Local preferences present before the page starts. */
  localStorage?: Record<string, string>;
  /** What the window's `isMaximized` answers; false when absent. */
  maximized?: boolean;
  /** The path the folder and file pickers answer; null (cancelled) when absent. */
  dialogPath?: string | null;
}

export interface RecordedCall {
  command: string;
  op?: string;
  args?: unknown;
}

interface InPageMock {
  calls: RecordedCall[];
  /** Frequencies of started oscillators; "buffer" for a started noise source. */
  sounds: Array<number | 'buffer'>;
  /** Every text the toast has shown, in order, however briefly. */
  toasts: string[];
  setReply(op: string, reply: MockReply): void;
  emit(event: string, payload: unknown): void;
  /** From now on calls of `op` wait until `release` answers them, oldest first. */
  hold(op: string): void;
  /** Answers a held call of `op` (the oldest, or the newest) with `reply` (its own reply when absent); false when none waits. */
  release(op: string, reply?: MockReply, newest?: boolean): boolean;
  /** How many calls of `op` wait. */
  waiting(op: string): number;
}

type MockWindow = Window & { __tolmMock: InPageMock; __TOLM__?: unknown };

/**
 * Runs inside the page before its scripts; Playwright sends it as source
 * text, so it must not use anything from outside its own body.
 */
function installMockBridge(fixtures: MockFixtures): void {
  const win = window as unknown as MockWindow;
  for (const [key, value] of Object.entries(fixtures.localStorage ?? {})) win.localStorage.setItem(key, value);

  const replies: Record<string, MockReply> = { ...fixtures.replies };
  if (fixtures.checkUpdate) replies.check_update ??= fixtures.checkUpdate;
  const listeners = new Set<(event: string, payload: unknown) => void>();
  const held = new Set<string>();
  const waiting: Array<{ op: string; settle(reply: MockReply | undefined): void }> = [];
  const calls: RecordedCall[] = [];
  const sounds: Array<number | 'buffer'> = [];
  // A toast leaves after a few seconds, which a loaded machine can spend between two steps of a
  // test, so each text is recorded as it appears rather than read off the page afterwards.
  const toasts: string[] = [];
  let shownToast = '';
  new MutationObserver(() => {
    const text = win.document.querySelector('.toast')?.textContent ?? '';
    if (text !== shownToast && text !== '') toasts.push(text);
    shownToast = text;
  }).observe(win.document, { subtree: true, childList: true, characterData: true });
  const answer = (reply: MockReply | undefined, what: string): Promise<unknown> => {
    if (!reply) return Promise.reject(`mock: no reply for ${what}`);
    if (!('error' in reply)) return Promise.resolve(JSON.parse(JSON.stringify(reply.ok)));
    return Promise.reject(reply.reason === undefined ? reply.error : Object.freeze({ message: reply.error, reason: reply.reason }));
  };
  const windowCommand = (name: string) => (): Promise<void> => {
    calls.push({ command: `window.${name}` });
    return Promise.resolve();
  };
  const dialog = (name: string) => (options: unknown): Promise<string | null> => {
    calls.push({ command: `dialog.${name}`, args: options });
    return Promise.resolve(fixtures.dialogPath ?? null);
  };

  const bridge = {
    invoke(command: string, request: { op?: string; args?: unknown } | undefined) {
      // The update commands answer and wait like ops, under their own names.
      const op = command === 'dispatch' ? (request?.op ?? '') : command;
      if (command === 'dispatch') calls.push({ command, op, args: request?.args });
      else calls.push({ command });
      if (held.has(op)) {
        return new Promise<MockReply | undefined>((settle) => waiting.push({ op, settle })).then((reply) => answer(reply ?? replies[op], op));
      }
      return answer(replies[op], op);
    },
    listen(handler: (event: string, payload: unknown) => void) {
      listeners.add(handler);
      return () => listeners.delete(handler);
    },
    window: {
      minimize: windowCommand('minimize'),
      toggleMaximize: windowCommand('toggleMaximize'),
      close: windowCommand('close'),
      isMaximized: () => Promise.resolve(fixtures.maximized ?? false),
      startDragging: windowCommand('startDragging'),
    },
    dialog: { open: dialog('open'), save: dialog('save') },
  };
  Object.defineProperty(win, '__TOLM__', { value: Object.freeze(bridge) });

  win.__tolmMock = {
    calls,
    sounds,
    toasts,
    setReply(op, reply) {
      replies[op] = reply;
    },
    emit(event, payload) {
      for (const listener of [...listeners]) listener(event, payload);
    },
    hold(op) {
      held.add(op);
    },
    release(op, reply, newest = false) {
      const matching = waiting.flatMap((entry, index) => (entry.op === op ? [index] : []));
      const at = (newest ? matching[matching.length - 1] : matching[0]) ?? -1;
      if (at < 0) return false;
      const [entry] = waiting.splice(at, 1);
      entry?.settle(reply);
      return true;
    },
    waiting: (op) => waiting.filter((entry) => entry.op === op).length,
  };

  const startOscillator = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (this: OscillatorNode, ...args: [number?]) {
    sounds.push(this.frequency.value);
    return startOscillator.apply(this, args);
  };
  const startBuffer = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (this: AudioBufferSourceNode, ...args: [number?, number?, number?]) {
    sounds.push('buffer');
    return startBuffer.apply(this, args);
  };
}

export interface MockHandle {
  calls(): Promise<RecordedCall[]>;
  /** The dispatched op names, in order. */
  ops(): Promise<string[]>;
  emit(event: string, payload: unknown): Promise<void>;
  setReply(op: string, reply: MockReply): Promise<void>;
  sounds(): Promise<Array<number | 'buffer'>>;
  /** Every text the toast has shown so far, in order. */
  toasts(): Promise<string[]>;
  hold(op: string): Promise<void>;
  /** Answers the oldest (or the newest) held call of `op`, once one waits. */
  release(op: string, reply?: MockReply, newest?: boolean): Promise<void>;
  waiting(op: string): Promise<number>;
}

function handleFor(page: Page): MockHandle {
  const handle: MockHandle = {
    calls: () => page.evaluate(() => (window as unknown as MockWindow).__tolmMock.calls),
    ops: async () => (await handle.calls()).flatMap((call) => (call.op === undefined ? [] : [call.op])),
    emit: (event, payload) =>
      page.evaluate(([name, value]) => (window as unknown as MockWindow).__tolmMock.emit(name as string, value), [event, payload]),
    setReply: (op, reply) =>
      page.evaluate(([name, value]) => (window as unknown as MockWindow).__tolmMock.setReply(name as string, value as MockReply), [op, reply]),
    sounds: () => page.evaluate(() => (window as unknown as MockWindow).__tolmMock.sounds),
    toasts: () => page.evaluate(() => (window as unknown as MockWindow).__tolmMock.toasts),
    hold: (op) => page.evaluate((name) => (window as unknown as MockWindow).__tolmMock.hold(name), op),
    waiting: (op) => page.evaluate((name) => (window as unknown as MockWindow).__tolmMock.waiting(name), op),
    release: async (op, reply, newest = false) => {
      await expect.poll(() => handle.waiting(op)).toBeGreaterThan(0);
      await page.evaluate(
        ([name, value, last]) => (window as unknown as MockWindow).__tolmMock.release(name as string, value as MockReply | undefined, last as boolean),
        [op, reply, newest] as const,
      );
    },
  };
  return handle;
}

/** Opens the built page as the desktop window would show it, over the mock bridge. */
export async function openDesktopPage(
  fixtures: MockFixtures,
  path = '/',
  options: Pick<OpenOptions, 'browser' | 'beforeLoad'> = {},
): Promise<OpenedPage & { mock: MockHandle }> {
  const opened = await openPage(path, {
    ...options,
    beforeLoad: async (context: BrowserContext) => {
      if (fixtures.clockAt !== undefined) await context.clock.install({ time: fixtures.clockAt });
      await context.addInitScript(installMockBridge, fixtures);
      await options.beforeLoad?.(context);
    },
  });
  return { ...opened, mock: handleFor(opened.page) };
}
