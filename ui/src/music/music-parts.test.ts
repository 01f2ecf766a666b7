import { describe, expect, it } from 'vitest';
import { OTHER_SIZES, placePlayer, YOUTUBE_SIZES, type PlacementInput } from './placement';
import { menuPosition } from './PlaylistMenu';
import { ambientBar, bandLevels, frameStep, RELEASE_MS, stepLevels } from './visualizer';

function input(freeHeight: number, change: Partial<PlacementInput> = {}): PlacementInput {
  return {
    windowWidth: 1280,
    sidebar: { rowGap: 2, freeHeight, playerHeight: null, secondaryEntries: 3, secondaryEntryHeight: 36 },
    tight: false,
    sizes: YOUTUBE_SIZES,
    ...change,
  };
}

describe('placePlayer', () => {
  // d = max(0, free - 12) - 10 without a player; r = 2 × 38 = 76.
  it.each<[string, PlacementInput, ReturnType<typeof placePlayer>]>([
    ['a window narrower than 1,100 px docks', input(900, { windowWidth: 1000 }), { place: 'dock', tight: false }],
    ['no sidebar docks', input(900, { sidebar: null }), { place: 'dock', tight: false }],
    ['room for the full size', input(410), { place: 'full', tight: false }],
    ['just short of full gives compact', input(409), { place: 'compact', tight: false }],
    ['compact only with the secondary group in a row', input(230), { place: 'compact', tight: true }],
    ['mini alone, with no group to fold', input(290, { sidebar: { rowGap: 2, freeHeight: 290, playerHeight: null, secondaryEntries: 1, secondaryEntryHeight: 36 } }), { place: 'mini', tight: false }],
    ['mini only tight', input(220), { place: 'mini', tight: true }],
    ['too little docks', input(100), { place: 'dock', tight: false }],
    ['the shown player counts as free space', input(20, { sidebar: { rowGap: 2, freeHeight: 20, playerHeight: 283, secondaryEntries: 3, secondaryEntryHeight: 36 } }), { place: 'compact', tight: false }],
    ['tight already: its height is not counted twice', input(306, { tight: true }), { place: 'compact', tight: true }],
    ['tight already, but too little even so', input(230, { tight: true }), { place: 'dock', tight: false }],
    ['other sources fit in less', input(120, { sizes: OTHER_SIZES }), { place: 'compact', tight: false }],
  ])('%s', (_case, value, placement) => {
    expect(placePlayer(value)).toEqual(placement);
  });
});

describe('bandLevels', () => {
  it.each<[string, number[], number, number, number[]]>([
    ['silence', new Array(1024).fill(0), 48_000, 4, [0, 0, 0, 0]],
    ['a full bin at 47 Hz lights the first band at 0.85', [0, 255, ...new Array(1022).fill(0)], 48_000, 4, [0.85, 0, 0, 0]],
    ['the top band is weighted up to 1.15 and capped at 1', new Array(1024).fill(255), 48_000, 4, [0.85, 0.95, 1, 1]],
    ['half level in the top band', new Array(1024).fill(128), 48_000, 2, [(128 / 255) * 0.85, (128 / 255) * 1.15]],
    ['one bar takes the weight 0.85', new Array(16).fill(255), 44_100, 1, [0.85]],
  ])('%s', (_case, bins, rate, n, levels) => {
    const got = bandLevels(bins, rate, n);
    expect(got).toHaveLength(levels.length);
    got.forEach((level, index) => expect(level).toBeCloseTo(levels[index] ?? -1, 6));
  });

  it('reads the bins each band spans: 40 Hz to 14 kHz on a log scale', () => {
    const bins = new Array(1024).fill(0);
    bins[Math.floor(13_000 / (24_000 / 1024))] = 255;
    expect(bandLevels(bins, 48_000, 8).map((level) => level > 0)).toEqual([false, false, false, false, false, false, false, true]);
  });
});

describe('the spectrum movement', () => {
  it('falls to zero within about a second of pausing and then settles', () => {
    let levels = [1, 0.6, 0.3];
    let elapsed = 0;
    let moved = true;
    while (moved && elapsed < 5000) {
      ({ levels, moved } = stepLevels(levels, [0, 0, 0], 33));
      elapsed += 33;
    }
    expect(elapsed).toBeLessThan(2000);
    expect(Math.max(...levels)).toBeLessThan(0.02);
    expect(stepLevels([1], [0], RELEASE_MS).levels[0]).toBeCloseTo(Math.exp(-1), 6);
    expect(stepLevels([0], [1], 45).levels[0]).toBeCloseTo(1 - Math.exp(-1), 6);
  });

  it.each<[number | null, number, number | null]>([
    [null, 500, 33],
    [1000, 1020, null],
    [1000, 1031, 31],
    [1000, 1500, 100],
  ])('a frame after %s at %s steps %s ms', (last, now, step) => {
    expect(frameStep(last, now)).toBe(step);
  });

  it('gives the ambient bars their spread of timings', () => {
    expect(ambientBar(0)).toEqual({ duration: 0.55, delay: -0, low: 0.18 });
    expect(ambientBar(1).duration).toBeCloseTo(0.55 + 14 / 30, 6);
    expect(ambientBar(1).delay).toBeCloseTo(-0.2, 6);
    expect(ambientBar(1).low).toBeCloseTo(0.18 + 7 / 40, 6);
  });
});

describe('menuPosition', () => {
  const rect = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom }) as DOMRect;
  it.each<[string, DOMRect, 'right' | 'above', Record<string, number>]>([
    ['right of the side player', rect(10, 500, 200, 530), 'right', { left: 212, bottom: 262 }],
    ['right, held inside a narrow window', rect(700, 500, 900, 530), 'right', { left: 692, bottom: 262 }],
    ['right, at least 8 px from the bottom', rect(10, 770, 200, 798), 'right', { left: 212, bottom: 8 }],
    ['above the dock', rect(600, 740, 640, 780), 'above', { left: 340, bottom: 68 }],
    ['above, at least 8 px from the left', rect(20, 740, 60, 780), 'above', { left: 8, bottom: 68 }],
  ])('%s', (_case, box, side, style) => {
    expect(menuPosition(box, side, 1000, 800)).toEqual(style);
  });
});
