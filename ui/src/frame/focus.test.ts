import { describe, expect, it } from 'vitest';
import { rovingTarget } from './focus';

describe('the keys of a one-choice group', () => {
  it.each<[string, string, number, 'all' | 'row', number | null]>([
    ['ArrowRight steps forward', 'ArrowRight', 1, 'all', 2],
    ['ArrowRight on the last wraps to the first', 'ArrowRight', 3, 'all', 0],
    ['ArrowLeft on the first wraps to the last', 'ArrowLeft', 0, 'all', 3],
    ['ArrowDown steps forward in a radio group', 'ArrowDown', 2, 'all', 3],
    ['ArrowUp steps back in a radio group', 'ArrowUp', 2, 'all', 1],
    ['ArrowDown is not a row of tabs’ key', 'ArrowDown', 2, 'row', null],
    ['ArrowRight steps along a row of tabs', 'ArrowRight', 2, 'row', 3],
    ['Home goes to the first', 'Home', 2, 'row', 0],
    ['End goes to the last', 'End', 0, 'all', 3],
    ['with nothing chosen the arrows start at the first', 'ArrowRight', -1, 'all', 1],
    ['other keys are not the group’s', 'Enter', 1, 'all', null],
    ['a letter is not the group’s', 'a', 1, 'all', null],
  ])('%s', (_case, key, at, arrows, expected) => {
    expect(rovingTarget(key, at, 4, arrows)).toBe(expected);
  });

  it('has nowhere to go in an empty group', () => {
    expect(rovingTarget('ArrowRight', 0, 0)).toBeNull();
  });
});
