import { describe, expect, it } from 'vitest';
import { latestRequest } from './latest-request';

describe('latestRequest', () => {
  it('lets only the newest ticket of a key count, and keys apart from each other', () => {
    const guard = latestRequest<'a' | 'b'>();
    const first = guard.begin('a');
    expect(first()).toBe(true);
    const other = guard.begin('b');
    const second = guard.begin('a');
    expect([first(), second(), other()]).toEqual([false, true, true]);
    // An older ticket never comes back, however many later ones start.
    guard.begin('a');
    expect([first(), second()]).toEqual([false, false]);
  });

  it('counts the plain begin as one key of its own', () => {
    const guard = latestRequest();
    const first = guard.begin();
    const second = guard.begin();
    expect([first(), second()]).toEqual([false, true]);
  });

  it('drops every ticket, and a ticket taken after the drop counts again', () => {
    const guard = latestRequest<'a' | 'b'>();
    const a = guard.begin('a');
    const b = guard.begin('b');
    guard.drop();
    expect([a(), b()]).toEqual([false, false]);
    const after = guard.begin('a');
    expect([after(), a()]).toEqual([true, false]);
  });
});
