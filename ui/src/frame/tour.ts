/** The first-run tour: its nine steps and where its card goes beside the element a step points at. */
import type { PageId } from './pages';

export interface TourStep {
  title: string;
  body: string;
  /** CSS selector of the element the step points at; null for the centred welcome card. */
  target: string | null;
  /** The page the step shows, when it needs one. */
  page?: PageId;
}

export const TOUR_STEPS: readonly TourStep[] = [
  {
    title: 'Welcome to TOLM',
    body: 'A quick look around: where your games, content and settings live. It takes less than a minute.',
    target: null,
  },
  {
    title: 'Your account',
    body: 'Sign in with Microsoft to play online, or add an offline profile for singleplayer. Switch accounts here at any time.',
    target: '[data-tour="account"]',
  },
  {
    title: 'Your game, ready to play',
    body: 'Home shows the selected game. Press Play, or Ctrl+Enter from anywhere, and TOLM checks the files and starts Minecraft.',
    target: '[data-tour="launch"]',
    page: 'home',
  },
  {
    title: 'Library',
    body: 'Every game you create lives here, each with its own version, memory, mods and worlds.',
    target: '[data-place="library"]',
  },
  {
    title: 'Discover mods, shaders and packs',
    body: 'Search Modrinth and CurseForge and install content into a game. TOLM checks compatibility first.',
    target: '[data-place="discover"]',
  },
  {
    title: 'Servers',
    body: 'Keep the servers you play on, see who is online and join with one click.',
    target: '[data-place="servers"]',
  },
  {
    title: 'Skins',
    body: 'Edit your skin and cape and try looks on before you upload them.',
    target: '[data-place="skins"]',
  },
  {
    title: 'Music',
    body: 'Save music links and play them while you build.',
    target: '[data-place="music"]',
  },
  {
    title: 'Search and help',
    body: 'Press Ctrl+K to find any action or game. Help has the keyboard shortcuts and lets you replay this tour.',
    target: '[data-tour="search"]',
  },
];

export const CARD_WIDTH = 340;
const GAP_SIDE = 16;
const GAP_BELOW = 14;
const MARGIN = 16;
export const RING_OUTSET = 8;

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface Placement {
  /** The ring around the target, 8 px outside its box; null when the card is centred. */
  ring: Box | null;
  /** The card's position; null: centred in the window. */
  card: { left: number; top: number } | null;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/**
 * Where the card goes for a target box (null: missing or hidden) in a window
 * of `width` × `height`: to the right of a narrow target when it fits there,
 * else below it when there is room, else above it.
 */
export function placeCard(target: Box | null, width: number, height: number): Placement {
  if (!target) return { ring: null, card: null };
  const ring: Box = {
    left: target.left - RING_OUTSET,
    top: target.top - RING_OUTSET,
    right: target.right + RING_OUTSET,
    bottom: target.bottom + RING_OUTSET,
    width: target.width + 2 * RING_OUTSET,
    height: target.height + 2 * RING_OUTSET,
  };
  if (target.width < 260 && target.right + GAP_SIDE + CARD_WIDTH <= width) {
    const middle = target.top + target.height / 2;
    return { ring, card: { left: target.right + GAP_SIDE, top: clamp(middle - 90, MARGIN, height - 260) } };
  }
  const left = clamp(target.left, MARGIN, width - CARD_WIDTH - MARGIN);
  if (target.bottom + 230 <= height) return { ring, card: { left, top: target.bottom + GAP_BELOW } };
  return { ring, card: { left, top: Math.max(MARGIN, target.top - 230) } };
}
