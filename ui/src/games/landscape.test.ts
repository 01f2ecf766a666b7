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

describe('landscape rectangles', () => {
  it.each(['3a9c1e7b-5d2f-4b8a-9c6e-1f4d7a2b8c50', '5f0e2d9c-8b7a-4c6d-9e1f-2a3b4c5d6e7f', '9d8c7b6a-5e4f-4a3b-8c2d-1e0f9a8b7c6d'])(
    'have no negative size for game %s, in every biome',
    (id) => {
      for (const biome of ['meadow', 'birch', 'taiga', 'desert', 'cherry', 'shore']) {
        expect(landscape(id, biome, 'day').filter((pixel) => pixel.w < 0 || pixel.h < 0)).toEqual([]);
      }
    },
  );
});
