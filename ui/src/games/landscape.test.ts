import { describe, expect, it } from 'vitest';
import { landscape, timeOfHour } from './landscape';

describe('the banner landscape', () => {
  it('is the same picture for one game id and another for another', () => {
    expect(landscape('0b8e4a52', 'auto', 'day')).toEqual(landscape('0b8e4a52', 'auto', 'day'));
    expect(landscape('0b8e4a52', 'auto', 'day')).not.toEqual(landscape('7c2d9f14', 'auto', 'day'));
  });

  it.each([
    [4, 'night'],
    [5, 'dawn'],
    [8, 'day'],
    [17, 'day'],
    [18, 'dusk'],
    [21, 'night'],
  ])('at %s o’clock shows %s', (hour, time) => {
    expect(timeOfHour(hour)).toBe(time);
  });
});
