import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { count, desktop } from './support/desktop';
import { NO_PROBLEMS } from './support/page';

function feed(items: Array<Record<string, unknown>>, cached = false) {
  return { ok: { cached, fetchedAt: '2026-05-04T12:00:00+00:00', items } };
}

const article = (date: string, title: string) => ({ id: `news-${date}`, kind: 'news', title, date, text: `${title}, in short.`, link: `https://www.minecraft.net/en-us/article/${date}` });
const release = (date: string, version: string) => ({ id: `release-${version}`, kind: 'release', title: `Minecraft ${version}`, date, version, contentPath: `/v2/${version}.json` });
const snapshot = (date: string, version: string) => ({ id: `snapshot-${version}`, kind: 'snapshot', title: `Snapshot ${version}`, date, version, contentPath: `/v2/${version}.json` });

function newsCard(page: Page) {
  return page.locator('.home-news-card');
}

async function openSheet(page: Page) {
  await newsCard(page).click();
  const sheet = page.getByRole('dialog', { name: 'Minecraft news' });
  await sheet.waitFor();
  return sheet;
}

describe('the news', () => {
  it('stores the newest date without a toast at the first refresh, and announces two new releases with one toast', async () => {
    const { page, mock } = await desktop({
      replies: { newsFeed: feed([release('2026-05-01T09:00:00+00:00', '1.21.9'), release('2026-04-01T09:00:00+00:00', '1.21.8')]) },
    });
    await expect.poll(() => page.evaluate(() => localStorage.getItem('tolm_news_seen'))).toBe('2026-05-01T09:00:00+00:00');
    expect(await mock.toasts()).toEqual([]);

    await mock.setReply(
      'newsFeed',
      feed([release('2026-05-20T09:00:00+00:00', '1.22'), release('2026-05-10T09:00:00+00:00', '1.21.10'), release('2026-05-01T09:00:00+00:00', '1.21.9')]),
    );
    const sheet = await openSheet(page);
    await sheet.getByRole('button', { name: 'Refresh' }).click();
    await expect.poll(() => page.evaluate(() => localStorage.getItem('tolm_news_seen'))).toBe('2026-05-20T09:00:00+00:00');
    await expect.poll(() => mock.toasts()).toEqual(['New release: Minecraft 1.22. See Minecraft news on Home.']);
    expect(await count(mock, 'newsFeed')).toBe(2);
  });

  it('with a snapshot newest shows the newest article on Home, and the snapshot in All only while it is newer than the release', async () => {
    const { page, problems } = await desktop({
      replies: {
        newsFeed: feed([
          snapshot('2026-05-03T09:00:00+00:00', '26w18a'),
          article('2026-05-02T09:00:00+00:00', 'Caves and cliffs'),
          release('2026-05-01T09:00:00+00:00', '1.21.9'),
          snapshot('2026-04-20T09:00:00+00:00', '26w16a'),
        ]),
      },
    });
    await newsCard(page).getByText('Caves and cliffs').waitFor();
    expect(await newsCard(page).innerText()).toMatch(/Minecraft news\s+Article · /);
    const sheet = await openSheet(page);
    const titles = () => sheet.locator('.news-title').allInnerTexts();
    expect(await titles()).toEqual(['Snapshot 26w18a', 'Caves and cliffs', 'Minecraft 1.21.9']);
    expect(await sheet.locator('.news-lead .news-title').innerText()).toBe('Snapshot 26w18a');
    await sheet.getByRole('tab', { name: 'Snapshots' }).click();
    expect(await titles()).toEqual(['Snapshot 26w18a', 'Snapshot 26w16a']);
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('renders a patch note body through the whitelist: a link leaves its text, a script and an image nothing', async () => {
    const body =
      '<h2>Changes</h2><p>See <a href="https://evil.example/" onclick="window.__clicked = 1">the wiki</a> for more.</p>' +
      '<script>window.__ran = 1</script><img src="https://evil.example/pixel.png" onerror="window.__ran = 2"><ul><li>Faster <b>chunks</b></li></ul>';
    const { page, mock, problems } = await desktop({
      replies: {
        newsFeed: feed([release('2026-05-01T09:00:00+00:00', '1.21.9')]),
        patchNotes: { ok: { body, id: '1.21.9', title: 'Minecraft 1.21.9' } },
      },
    });
    await mock.hold('patchNotes');
    const sheet = await openSheet(page);
    await sheet.getByRole('button', { name: /Minecraft 1\.21\.9/ }).click();
    await sheet.getByText('Loading the patch notes…').waitFor();
    await mock.release('patchNotes');
    const notes = sheet.locator('.patch-notes');
    await notes.getByText('the wiki', { exact: false }).waitFor();
    expect(await notes.innerText()).toMatch(/^Changes\s+See the wiki for more\.\s+Faster chunks$/);
    expect(await notes.locator('a, img, script, [href], [onclick], [src]').count()).toBe(0);
    expect(await notes.locator('h3').innerText()).toBe('Changes');
    await notes.getByText('the wiki').click();
    expect(await page.evaluate(() => [(window as unknown as Record<string, unknown>).__ran, (window as unknown as Record<string, unknown>).__clicked])).toEqual([undefined, undefined]);
    expect((await mock.calls()).find((call) => call.op === 'patchNotes')?.args).toEqual({ path: '/v2/1.21.9.json' });
    // Parsing the body in a document of this page meets its policy, which refuses the two handlers
    // there as well; nothing was fetched and nothing ran.
    expect(problems.cspViolations.every((line) => line.startsWith('script-src-attr blocked inline'))).toBe(true);
    expect({ ...problems, consoleErrors: [], cspViolations: [] }).toEqual(NO_PROBLEMS);

    await sheet.getByRole('button', { name: 'All news' }).click();
    await sheet.getByRole('tab', { name: 'All' }).waitFor();
  });
});
