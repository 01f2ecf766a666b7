/** The pages of the frame, in sidebar order, with their shortcuts. */

export const PAGE_IDS = ['home', 'library', 'discover', 'servers', 'skins', 'music', 'downloads', 'settings', 'support'] as const;

/** A page of the frame. */
export type PageId = (typeof PAGE_IDS)[number];

export interface PageInfo {
  id: PageId;
  label: string;
  /** The key that shows the page, as the tooltip writes it; null for none. */
  shortcut: string | null;
  /** One of the six main pages, listed at the top of the sidebar. */
  main: boolean;
}

export const PAGES: readonly PageInfo[] = [
  { id: 'home', label: 'Home', shortcut: 'Alt+1', main: true },
  { id: 'library', label: 'Library', shortcut: 'Alt+2', main: true },
  { id: 'discover', label: 'Discover', shortcut: 'Alt+3', main: true },
  { id: 'servers', label: 'Servers', shortcut: 'Alt+4', main: true },
  { id: 'skins', label: 'Skins', shortcut: 'Alt+5', main: true },
  { id: 'music', label: 'Music', shortcut: 'Alt+6', main: true },
  { id: 'downloads', label: 'Downloads', shortcut: null, main: false },
  { id: 'settings', label: 'Settings', shortcut: 'Ctrl+,', main: false },
  { id: 'support', label: 'Help', shortcut: 'F1', main: false },
];

/** The page a page id shows: any id that is no page (one from outside the page, say) shows the help page. */
export function pageFor(id: string): PageInfo {
  return PAGES.find((page) => page.id === id) ?? (PAGES[PAGES.length - 1] as PageInfo);
}

/** "{label} ({shortcut})", or the label alone. */
export function pageTooltip(page: PageInfo): string {
  return page.shortcut ? `${page.label} (${page.shortcut})` : page.label;
}

/** The sideways shift of a page change: forward when the target comes at or after the current page. */
export function navShift(from: string, to: string): '12px' | '-12px' {
  const order = (id: string) => PAGES.indexOf(pageFor(id));
  return order(to) >= order(from) ? '12px' : '-12px';
}
