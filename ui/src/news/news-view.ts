/**
 * What the Home card and the news sheet derive from the feed: the kind
 * labels, the items of each tab, the item members they show (only as the
 * types they draw) and the dates in the user's locale. Feed dates are compared
 * as the texts the feed gives.
 */
import type { NewsItem } from '../settings/news-check';

export const NEWS_TABS = [
  { id: 'all', label: 'All' },
  { id: 'news', label: 'Articles' },
  { id: 'release', label: 'Releases' },
  { id: 'snapshot', label: 'Snapshots' },
] as const;
export type NewsTab = (typeof NEWS_TABS)[number]['id'];

const KIND_LABELS: Readonly<Record<string, string>> = { news: 'News', release: 'Release', snapshot: 'Snapshot' };

export function kindLabel(kind: string): string {
  return KIND_LABELS[kind] ?? 'News';
}

/** The Home card's word for the kind: an article is "Article" there. */
export function homeKindLabel(kind: string): string {
  return kind === 'news' ? 'Article' : kindLabel(kind);
}

const dateText = (item: NewsItem): string => (typeof item.date === 'string' ? item.date : '');

/**
 * "All" holds every item that is not a snapshot, and the snapshots newer than the feed's first
 * release (every snapshot when it has none); the other tabs the items of their kind.
 */
export function tabItems(items: readonly NewsItem[], tab: NewsTab): NewsItem[] {
  if (tab !== 'all') return items.filter((item) => item.kind === tab);
  const release = items.find((item) => item.kind === 'release');
  return items.filter((item) => item.kind !== 'snapshot' || release === undefined || dateText(item) > dateText(release));
}

export function textMember(item: NewsItem, name: 'text' | 'link' | 'contentPath' | 'version' | 'id'): string | null {
  const value = item[name];
  return typeof value === 'string' && value !== '' ? value : null;
}

/** The item's picture: an https address only (the window's policy limits the hosts). */
export function imageOf(item: NewsItem): string | null {
  const value = item.image;
  if (typeof value !== 'string') return null;
  try {
    return new URL(value).protocol === 'https:' ? value : null;
  } catch {
    return null;
  }
}

/** The date as day, short month and (unless `short`) year; the feed's text when it does not parse. */
export function newsDate(item: NewsItem, short = false, locale?: string): string {
  const text = dateText(item);
  const at = Date.parse(text);
  if (!Number.isFinite(at)) return text;
  const options: Intl.DateTimeFormatOptions = short ? { day: 'numeric', month: 'short' } : { day: 'numeric', month: 'short', year: 'numeric' };
  // A date without a time means that day wherever the user is.
  return new Date(at).toLocaleDateString(locale, /^\d{4}-\d{2}-\d{2}$/.test(text) ? { ...options, timeZone: 'UTC' } : options);
}
