import { describe, expect, it } from 'vitest';
import { asError, createPlatform, failureReason } from './platform';
import type { TolmBridge } from './bridge';

describe('a native rejection as the page sees it', () => {
  it.each<[string, unknown, string, string | null]>([
    ['a plain text', 'Game no longer exists.', 'Game no longer exists.', null],
    ['a text with a reason', { message: 'Lithium is already in this game.', reason: 'already-present' }, 'Lithium is already in this game.', 'already-present'],
    ['a text with nothing that fits', { message: 'No build.', reason: 'no-fitting-version' }, 'No build.', 'no-fitting-version'],
    ['a reason the page does not know', { message: 'Later.', reason: 'something-new' }, 'Later.', null],
    ['an Error', new Error('Worker failed.'), 'Worker failed.', null],
    ['something else', 7, '7', null],
  ])('%s keeps its text and its reason', (_case, rejection, message, reason) => {
    const error = asError(rejection);
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe(message);
    expect(failureReason(error)).toBe(reason);
  });

  it('reaches the caller of dispatch with its reason', async () => {
    const bridge = {
      invoke: () => Promise.reject(Object.freeze({ message: 'Sodium is already in this game.', reason: 'already-present' })),
      listen: () => () => {},
    } as unknown as TolmBridge;
    const failure = await createPlatform(bridge).dispatch('discoverInstall', {}).catch((error: unknown) => error);
    expect(failureReason(failure)).toBe('already-present');
    expect((failure as Error).message).toBe('Sodium is already in this game.');
  });
});
