/** The pages of the frame, in sidebar order. */

export interface PageInfo {
  id: string;
  label: string;
}

export const PAGES: readonly PageInfo[] = [
  { id: 'home', label: 'Home' },
  { id: 'library', label: 'Library' },
  { id: 'discover', label: 'Discover' },
  { id: 'servers', label: 'Servers' },
  { id: 'skins', label: 'Skins' },
  { id: 'music', label: 'Music' },
  { id: 'downloads', label: 'Downloads' },
  { id: 'settings', label: 'Settings' },
  { id: 'support', label: 'Help' },
];

/** The page a page id shows: any id that is no page shows the help page. */
export function pageFor(id: string): PageInfo {
  return PAGES.find((page) => page.id === id) ?? (PAGES[PAGES.length - 1] as PageInfo);
}

/** The sideways shift of a page change: forward when the target comes at or after the current page. */
export function navShift(from: string, to: string): '12px' | '-12px' {
  const order = (id: string) => PAGES.indexOf(pageFor(id));
  return order(to) >= order(from) ? '12px' : '-12px';
}
