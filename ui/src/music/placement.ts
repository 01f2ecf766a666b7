/**
 * Where the mini player goes: the side player in the sidebar's free space, in
 * the largest size that fits, or the dock along the bottom of the window. The
 * secondary navigation can be laid out as one row ("tight") to free its height
 * for a size that would not fit otherwise.
 */

export type PlayerPlace = 'full' | 'compact' | 'mini' | 'dock';

export interface PlaceSizes {
  full: number;
  compact: number;
  mini: number;
}

/** Heights in CSS pixels of the side player's sizes. */
export const YOUTUBE_SIZES: PlaceSizes = { full: 388, compact: 283, mini: 268 };
export const OTHER_SIZES: PlaceSizes = { full: 197, compact: 89, mini: 68 };

export const NARROW_WINDOW = 1100;
const DEFAULT_ENTRY_HEIGHT = 36;

export interface PlacementInput {
  windowWidth: number;
  /** Absent when there is no sidebar. */
  sidebar: {
    rowGap: number;
    /** The height of the sidebar's free space as laid out now. */
    freeHeight: number;
    /** The side player's height now; null when it is not shown. */
    playerHeight: number | null;
    /** Entries of the secondary navigation group, and the first one's height (null: unknown). */
    secondaryEntries: number;
    secondaryEntryHeight: number | null;
  } | null;
  /** The secondary group is laid out as one row now. */
  tight: boolean;
  sizes: PlaceSizes;
}

export interface Placement {
  place: PlayerPlace;
  tight: boolean;
}

export function placePlayer({ windowWidth, sidebar, tight, sizes }: PlacementInput): Placement {
  if (windowWidth < NARROW_WINDOW || !sidebar) return { place: 'dock', tight: false };
  const g = sidebar.rowGap;
  const u = sidebar.playerHeight === null ? 0 : sidebar.playerHeight + 8 + g;
  const d = Math.max(0, sidebar.freeHeight - 12) + u - 8 - g;
  const r = Math.max(0, (sidebar.secondaryEntries - 1) * ((sidebar.secondaryEntryHeight ?? DEFAULT_ENTRY_HEIGHT) + 2));
  const a = tight ? d - r : d;
  if (a >= sizes.full) return { place: 'full', tight: false };
  if (a >= sizes.compact) return { place: 'compact', tight: false };
  if (a + r >= sizes.compact) return { place: 'compact', tight: true };
  if (a >= sizes.mini) return { place: 'mini', tight: false };
  if (a + r >= sizes.mini) return { place: 'mini', tight: true };
  return { place: 'dock', tight: false };
}
