/**
 * The background news check: it reads the official news feed at start, every
 * ten minutes and when the window comes back into view, hands the feed to
 * Home and the news sheet, and announces a new release or snapshot with a
 * toast, as the Notifications settings allow. Its failures are silent.
 */
import type { Prefs } from '../platform/prefs';
import { LOCAL_PREFS, readPref, writePref } from './local-prefs';

export const NEWS_CHECK_MS = 600_000;

export interface NewsItem {
  date: string | null;
  kind: string;
  title: string;
  [member: string]: unknown;
}

export interface NewsFeed {
  items: NewsItem[];
  cached: boolean;
}

export interface NewsCheckDeps {
  prefs: Prefs;
  fetchFeed(): Promise<unknown>;
  setFeed(feed: NewsFeed): void;
  showToast(text: string): void;
  /** Monotonic milliseconds. */
  now(): number;
  isVisible(): boolean;
  /** Calls `run` on every tick, focus and visibility change of the window; returns the teardown. */
  watch(run: () => void, everyMs: number): () => void;
}

function feedOf(reply: unknown): NewsFeed | null {
  if (typeof reply !== 'object' || reply === null) return null;
  const { items, cached } = reply as { items?: unknown; cached?: unknown };
  if (!Array.isArray(items)) return null;
  const valid = items.filter(
    (item): item is NewsItem =>
      typeof item === 'object' && item !== null && typeof (item as NewsItem).kind === 'string' && typeof (item as NewsItem).title === 'string',
  );
  return { items: valid, cached: cached === true };
}

/** The toast for the items newer than `seen`, or null; the feed is newest first. */
export function newsNotice(items: readonly NewsItem[], seen: string, releases: boolean, snapshots: boolean): string | null {
  const fresh = items.find(
    (item) =>
      typeof item.date === 'string' &&
      item.date > seen &&
      ((item.kind === 'release' && releases) || (item.kind === 'snapshot' && snapshots)),
  );
  return fresh ? `New ${fresh.kind}: ${fresh.title}. See Minecraft news on Home.` : null;
}

export class NewsCheck {
  private lastStart: number | null = null;

  constructor(private readonly deps: NewsCheckDeps) {}

  start(): () => void {
    this.maybeRun();
    return this.deps.watch(() => this.maybeRun(), NEWS_CHECK_MS);
  }

  /** Reads the feed now, whatever the time since the last automatic read; it never rejects. */
  refresh(): Promise<void> {
    return this.deps.fetchFeed().then(
      (reply) => this.received(reply),
      () => {},
    );
  }

  private maybeRun(): void {
    const { deps } = this;
    if (!deps.isVisible()) return;
    const now = deps.now();
    if (this.lastStart !== null && now - this.lastStart < NEWS_CHECK_MS) return;
    this.lastStart = now;
    void this.refresh();
  }

  private received(reply: unknown): void {
    const { deps } = this;
    const feed = feedOf(reply);
    if (!feed) return;
    deps.setFeed(feed);
    const first = feed.items[0];
    if (!first) return;
    const seen = readPref(deps.prefs, LOCAL_PREFS.newsSeen) ?? '';
    writePref(deps.prefs, LOCAL_PREFS.newsSeen, first.date === null ? '' : String(first.date));
    if (seen === '') return;
    const notice = newsNotice(
      feed.items,
      seen,
      readPref(deps.prefs, LOCAL_PREFS.notifyReleases),
      readPref(deps.prefs, LOCAL_PREFS.notifySnapshots),
    );
    if (notice) deps.showToast(notice);
  }
}

/** Home's news card item: the first that is not a snapshot, or simply the first while snapshot notices are on. */
export function homeNewsItem(items: readonly NewsItem[], snapshots: boolean): NewsItem | null {
  return (snapshots ? items[0] : items.find((item) => item.kind !== 'snapshot')) ?? null;
}
