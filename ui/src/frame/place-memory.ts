/**
 * Where the player is, kept in the web view's session storage, which outlives a crash of the web
 * view's process: the page the shell loads again then comes back there instead of on Home. The
 * sheet comes back only when it needs nothing it was given when it opened (a drop's result, a
 * review) and is no question to be asked afresh (a confirmation).
 */
import type { Prefs } from '../platform/prefs';
import type { PageState } from '../state/store';
import { pageFor, type PageId } from './pages';
import type { SheetId } from './sheets';

export const PLACE_KEY = 'tolm_place';

export interface RememberedPlace {
  page: PageId;
  sheet: SheetId;
  settingsSection: string;
  detailsTab: string;
}

/** The sheets that can open again by their id alone. */
const REOPENED: ReadonlySet<SheetId> = new Set<SheetId>([
  'palette',
  'install',
  'accounts',
  'offline',
  'details',
  'licenses',
  'news',
  'games',
  'report',
  'whatsnew',
  'migrate-hub',
]);

function placeOf(state: PageState): RememberedPlace {
  const sheet = state.sheetData === null && REOPENED.has(state.sheet) ? state.sheet : '';
  return { page: pageFor(state.page).id, sheet, settingsSection: state.settingsSection, detailsTab: state.detailsTab };
}

/**
 * Keeps the place of `state` whenever it changes; returns the teardown. With `cameBack`, the page
 * has just come back to the place a crash left: that place is forgotten instead, so that when the
 * screen there crashes the page again the next one starts on Home rather than in the same crash.
 * Once the player moves, the new place is kept as ever.
 */
export function keepPlace(
  session: Prefs,
  state: () => PageState,
  subscribe: (listener: () => void) => () => void,
  cameBack = false,
): () => void {
  let kept = '';
  const keep = () => {
    const text = JSON.stringify(placeOf(state()));
    if (text === kept) return;
    kept = text;
    session.set(PLACE_KEY, text);
  };
  if (cameBack) {
    kept = JSON.stringify(placeOf(state()));
    session.remove(PLACE_KEY);
  } else {
    keep();
  }
  return subscribe(keep);
}

/** The place kept last, checked member by member; null when none is kept or it cannot be read. */
export function recallPlace(session: Prefs): RememberedPlace | null {
  const raw = session.get(PLACE_KEY);
  if (raw === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const { page, sheet, settingsSection, detailsTab } = value as Record<string, unknown>;
  if (typeof page !== 'string' || typeof settingsSection !== 'string' || typeof detailsTab !== 'string') return null;
  return {
    page: pageFor(page).id,
    sheet: typeof sheet === 'string' && REOPENED.has(sheet as SheetId) ? (sheet as SheetId) : '',
    settingsSection,
    detailsTab,
  };
}
