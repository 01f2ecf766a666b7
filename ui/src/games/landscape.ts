/**
 * Home's generated banner: a blocky landscape drawn as pixel rectangles,
 * always the same for one game id, in the biome and time of day the Home
 * scene settings choose ("auto": the biome from the id, the time from the
 * clock). Pure; the page draws the rectangles as an SVG.
 */

export const LANDSCAPE_WIDTH = 128;
export const LANDSCAPE_HEIGHT = 24;

export interface Pixel {
  x: number;
  y: number;
  w: number;
  h: number;
  fill: string;
  /** A cloud, which drifts in the animated Home scene. */
  cloud?: true;
}

interface Biome {
  top: string;
  soil: string;
  stone: string;
  trunk: string;
  leaves: string;
  water: boolean;
}

const BIOMES: Record<string, Biome> = {
  meadow: { top: '#5fa640', soil: '#7a5534', stone: '#6d6d6d', trunk: '#6b4a2b', leaves: '#3f8a2e', water: false },
  birch: { top: '#6dae4a', soil: '#7a5534', stone: '#707070', trunk: '#d9d4c7', leaves: '#80a84e', water: false },
  taiga: { top: '#4f7f45', soil: '#5e4228', stone: '#5c5c5c', trunk: '#4a3320', leaves: '#2f5a3a', water: false },
  desert: { top: '#e3d08c', soil: '#d1b873', stone: '#b59a5a', trunk: '#5f8f3a', leaves: '#6fa640', water: false },
  cherry: { top: '#74b14f', soil: '#7a5534', stone: '#6d6d6d', trunk: '#5a3a2e', leaves: '#f2a7c3', water: false },
  shore: { top: '#e6d79a', soil: '#d4c283', stone: '#8a8a8a', trunk: '#6b4a2b', leaves: '#3f8a2e', water: true },
};

export const BIOME_NAMES = Object.keys(BIOMES);

const SKIES: Record<string, [high: string, low: string, light: string]> = {
  dawn: ['#5b6fa8', '#f0a37a', '#ffd9a0'],
  day: ['#5a9bd8', '#a9d3f2', '#fff4b8'],
  dusk: ['#3b3f7a', '#e0785a', '#ffb36b'],
  night: ['#0d1330', '#24305e', '#e8ecf5'],
};

/** FNV-1a over the id's UTF-16 units: a stable 32-bit seed. */
export function seedOf(id: string): number {
  let hash = 0x811c9dc5;
  for (let index = 0; index < id.length; index += 1) {
    hash ^= id.charCodeAt(index);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash;
}

/** mulberry32: a small generator, good enough for scenery. */
function generator(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** The time of day of a local hour. */
export function timeOfHour(hour: number): string {
  if (hour >= 5 && hour < 8) return 'dawn';
  if (hour >= 8 && hour < 18) return 'day';
  if (hour >= 18 && hour < 21) return 'dusk';
  return 'night';
}

export function landscape(id: string, biomeSetting: string, time: string): Pixel[] {
  const random = generator(seedOf(id));
  const biome = BIOMES[biomeSetting] ?? BIOMES[BIOME_NAMES[Math.floor(random() * BIOME_NAMES.length)] ?? 'meadow']!;
  const [high, low, light] = SKIES[time] ?? SKIES.day!;
  const pixels: Pixel[] = [];
  const W = LANDSCAPE_WIDTH;
  const H = LANDSCAPE_HEIGHT;

  pixels.push({ x: 0, y: 0, w: W, h: H / 2, fill: high });
  pixels.push({ x: 0, y: H / 2, w: W, h: H / 2, fill: low });
  const sunX = 12 + Math.floor(random() * (W - 24));
  pixels.push({ x: sunX, y: 2 + Math.floor(random() * 3), w: 3, h: 3, fill: light });
  if (time === 'night') {
    for (let star = 0; star < 28; star += 1) {
      pixels.push({ x: Math.floor(random() * W), y: Math.floor(random() * (H / 2)), w: 1, h: 1, fill: light });
    }
  } else {
    for (let cloud = 0; cloud < 6; cloud += 1) {
      pixels.push({ x: Math.floor(random() * W), y: 1 + Math.floor(random() * 6), w: 4 + Math.floor(random() * 5), h: 1, fill: '#ffffffcc', cloud: true });
    }
  }

  // The ground: a walk of column heights, so neighbouring columns stay close.
  let height = 6 + Math.floor(random() * 3);
  const sea = biome.water ? 5 : -1;
  for (let x = 0; x < W; x += 1) {
    const step = random();
    if (step < 0.2) height -= 1;
    else if (step > 0.8) height += 1;
    height = Math.min(11, Math.max(3, height));
    const top = H - height;
    if (height <= sea) {
      pixels.push({ x, y: H - sea, w: 1, h: sea - height, fill: '#3b7fc4' });
    }
    pixels.push({ x, y: top, w: 1, h: 1, fill: biome.top });
    pixels.push({ x, y: top + 1, w: 1, h: 3, fill: biome.soil });
    // The lowest columns are all grass and soil.
    if (height > 4) pixels.push({ x, y: top + 4, w: 1, h: H - top - 4, fill: biome.stone });
    if (height > sea + 1 && x > 1 && x < W - 2 && random() < 0.09) {
      const trunk = 2 + Math.floor(random() * 2);
      pixels.push({ x, y: top - trunk, w: 1, h: trunk, fill: biome.trunk });
      pixels.push({ x: x - 1, y: top - trunk - 2, w: 3, h: 2, fill: biome.leaves });
    }
  }
  return pixels;
}
