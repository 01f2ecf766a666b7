import { describe, expect, it } from 'vitest';
import { memoryPrefs } from '../testing/fakes';
import { homeNewsItem, NEWS_CHECK_MS, NewsCheck, type NewsItem } from './news-check';

const item = (kind: string, date: string, title = `${kind} ${date}`): NewsItem => ({ kind, date, title });
const flush = () => new Promise((resolve) => setImmediate(resolve));

function setup(stored: Record<string, string>, items: NewsItem[]) {
  const prefs = memoryPrefs(stored);
  const toasts: string[] = [];
  let now = 0;
  let visible = true;
  let requests = 0;
  let wake = () => {};
  let reply: Promise<unknown> = Promise.resolve({ items, cached: false });
  const check = new NewsCheck({
    prefs,
    fetchFeed: () => {
      requests += 1;
      return reply;
    },
    setFeed: () => {},
    showToast: (text) => toasts.push(text),
    now: () => now,
    isVisible: () => visible,
    watch: (run) => {
      wake = run;
      return () => {};
    },
  });
  return {
    check,
    prefs,
    toasts,
    requests: () => requests,
    at: (ms: number) => void (now = ms),
    hide: (hidden: boolean) => void (visible = !hidden),
    wake: () => wake(),
    fail: () => void (reply = Promise.reject(new Error('Minecraft news is unavailable while offline.'))),
  };
}

describe('the news check', () => {
  const feed = [item('snapshot', '2025-06-12'), item('release', '2025-06-10', '1.21.6'), item('news', '2025-06-11')];

  it.each<[string, Record<string, string>, string[]]>([
    ['the first check only stores the newest date', {}, []],
    ['a newer release gives its notice', { tolm_news_seen: '2025-06-01' }, ['New release: 1.21.6. See Minecraft news on Home.']],
    ['no notice once seen', { tolm_news_seen: '2025-06-12' }, []],
    ['release notices off', { tolm_news_seen: '2025-06-01', tolm_notify_releases: 'false' }, []],
    [
      'snapshot notices on take the newest',
      { tolm_news_seen: '2025-06-01', tolm_notify_snapshots: 'true' },
      ['New snapshot: snapshot 2025-06-12. See Minecraft news on Home.'],
    ],
  ])('%s', async (_case, stored, toasts) => {
    const t = setup(stored, feed);
    t.check.start();
    await flush();
    expect(t.toasts).toEqual(toasts);
    expect(t.prefs.values.get('tolm_news_seen')).toBe('2025-06-12');
  });

  it('asks again only after ten minutes, and only while the page is visible', async () => {
    const t = setup({}, feed);
    t.check.start();
    t.at(NEWS_CHECK_MS - 1);
    t.wake();
    t.at(NEWS_CHECK_MS);
    t.hide(true);
    t.wake();
    expect(t.requests()).toBe(1);
    t.hide(false);
    t.wake();
    t.wake();
    expect(t.requests()).toBe(2);
  });

  it('ignores a failure', async () => {
    const t = setup({ tolm_news_seen: '2025-06-01' }, feed);
    t.fail();
    t.check.start();
    await flush();
    expect(t.toasts).toEqual([]);
    expect(t.prefs.values.get('tolm_news_seen')).toBe('2025-06-01');
  });

  it('lets Home show a snapshot only while snapshot notices are on', () => {
    expect(homeNewsItem(feed, false)?.kind).toBe('release');
    expect(homeNewsItem(feed, true)?.kind).toBe('snapshot');
    expect(homeNewsItem([item('snapshot', '1')], false)).toBeNull();
  });
});
