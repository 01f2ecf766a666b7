import { describe, expect, it } from 'vitest';
import { placeCard, TOUR_STEPS, type Box } from './tour';

const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height, right: left + width, bottom: top + height });

describe('the tour card', () => {
  it('has nine steps in their order', () => {
    expect(TOUR_STEPS.map((step) => step.title)).toEqual([
      'Welcome to TOLM',
      'Your account',
      'Your game, ready to play',
      'Library',
      'Discover mods, shaders and packs',
      'Servers',
      'Skins',
      'Music',
      'Search and help',
    ]);
    expect(TOUR_STEPS.filter((step) => step.page).map((step) => step.page)).toEqual(['home']);
  });

  it.each<[string, Box | null, { left: number; top: number } | null]>([
    ['is centred without a target', null, null],
    ['goes right of a narrow target', box(8, 200, 200, 36), { left: 224, top: 128 }],
    ['keeps at least 16 px from the top', box(8, 10, 200, 30), { left: 224, top: 16 }],
    ['keeps 260 px above the bottom', box(8, 770, 200, 20), { left: 224, top: 540 }],
    ['goes below a wide target', box(300, 100, 600, 200), { left: 300, top: 314 }],
    ['goes below a narrow target that has no room on its right', box(1000, 100, 200, 40), { left: 924, top: 154 }],
    ['goes above a wide target low in the window', box(300, 500, 600, 200), { left: 300, top: 270 }],
    ['keeps 16 px from the left edge', box(0, 600, 900, 150), { left: 16, top: 370 }],
  ])('%s', (_case, target, card) => {
    expect(placeCard(target, 1280, 800).card).toEqual(card);
  });

  it('rings the target 8 px outside its box', () => {
    expect(placeCard(box(8, 200, 200, 36), 1280, 800).ring).toEqual(box(0, 192, 216, 52));
  });
});
