/** How the pages look: what the computed styles and the boxes of the drawn page show. */
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { desktop } from './support/desktop';
import { GAME_A, GAME_B, gameRecord, snapshotRecord } from './support/fixtures';

const FABRIC = { ...gameRecord('3a9c1e7b-5d2f-4b8a-9c6e-1f4d7a2b8c50', 'Fabric World'), loader: 'fabric:0.16.9' };
const LONG_NAME = 'The long winter of the northern kingdoms, second attempt';
const LONG = { ...gameRecord('5f0e2d9c-8b7a-4c6d-9e1f-2a3b4c5d6e7f', LONG_NAME), lastPlayed: '2025-01-02T00:00:00+00:00' };
const MORE = ['9d8c7b6a-5e4f-4a3b-8c2d-1e0f9a8b7c6d', '1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f', '2d3e4f5a-6b7c-4d8e-9f0a-1b2c3d4e5f60'].map((id, index) =>
  gameRecord(id, `World ${index + 1}`),
);
const PLAN = { bytes: 471_859_200, disk: 1_480_589_312, files: 3912, free: 50_000_000_000, java: 21 };
const CATEGORIES = [
  { group: 'categories', id: 'adventure', label: 'Adventure and RPG' },
  { group: 'categories', id: 'optimization', label: 'Optimization' },
];

function looksReplies(games: unknown[] = [GAME_A, GAME_B, FABRIC, LONG, ...MORE], selected = GAME_A.id) {
  return {
    snapshot: { ok: snapshotRecord(games, selected) },
    fabric: { ok: [] },
    quilt: { ok: [] },
    plan: { ok: PLAN },
    discoverProviders: { ok: { curseforge: false, modrinth: true } },
    discoverInstalled: { ok: [] },
    discoverCategories: { ok: CATEGORIES },
    discoverSearch: { ok: { hits: [], offset: 0, provider: 'modrinth', total: 0 } },
  };
}

/** The native check boxes, radio buttons and selection lists the page shows with the engine's own look. */
async function visibleNativeControls(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('input[type="checkbox"], input[type="radio"], select')]
      .filter((element) => {
        const box = element.getBoundingClientRect();
        return box.width > 0 && box.height > 0 && getComputedStyle(element).appearance !== 'none';
      })
      .map((element) => element.outerHTML.slice(0, 80)),
  );
}

/** How many lines an element's text takes: the distinct bottoms of the boxes its text is drawn in. */
async function lineCount(element: Locator): Promise<number> {
  return element.evaluate((node) => {
    const bottoms = new Set<number>();
    const texts = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
    for (let text = texts.nextNode(); text; text = texts.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(text);
      for (const box of range.getClientRects()) if (box.width > 0) bottoms.add(Math.round(box.bottom));
    }
    return bottoms.size;
  });
}

describe('the looks', () => {
  it('show our own switches, choices and lists, never the engine’s check boxes, radio buttons or selection lists', async () => {
    const { page } = await desktop({ replies: looksReplies([FABRIC, GAME_A], FABRIC.id) });
    const screens: Array<[string, () => Promise<unknown>]> = [
      ['Performance', async () => {
        await page.keyboard.press('Control+,');
        await page.getByRole('button', { name: /^Performance/ }).click();
        await page.getByRole('radio', { name: 'Hide to tray' }).waitFor();
      }],
      ['Home & sound', async () => {
        await page.getByRole('button', { name: /^Home & sound/ }).click();
        await page.getByRole('radiogroup', { name: 'Home scene' }).waitFor();
      }],
      ['Discover', async () => {
        await page.keyboard.press('Alt+3');
        await page.getByRole('switch', { name: 'Fits Fabric World' }).waitFor();
        await page.getByRole('button', { name: 'Sort' }).waitFor();
      }],
      ['Discover categories', async () => {
        await page.getByRole('button', { name: 'Categories' }).click();
        await page.getByRole('group', { name: 'Categories' }).getByRole('checkbox', { name: 'Optimization' }).waitFor();
      }],
      ['Discover modpacks', async () => {
        await page.getByRole('tab', { name: 'Modpacks' }).click();
        await page.getByRole('button', { name: 'Game version' }).waitFor();
      }],
    ];
    const found: Record<string, string[]> = {};
    for (const [name, open] of screens) {
      await open();
      found[name] = await visibleNativeControls(page);
    }
    expect(found).toEqual(Object.fromEntries(screens.map(([name]) => [name, []])));
  });

  it('give the create review’s facts the sheet’s width and keep every value on one line', async () => {
    const { page } = await desktop({ replies: looksReplies() });
    await page.setViewportSize({ width: 950, height: 600 });
    await page.keyboard.press('Control+n');
    const sheet = page.getByRole('dialog', { name: 'Create a game' });
    await sheet.locator('.version-row[aria-selected="true"]').first().waitFor();
    await sheet.getByRole('button', { name: 'Review install' }).click();
    // The sheet takes the review's title now.
    const facts = page.locator('.review-facts');
    await facts.waitFor();
    const [factsWidth, sheetWidth] = await Promise.all([facts.evaluate((node) => node.getBoundingClientRect().width), page.locator('.create-game').evaluate((node) => node.getBoundingClientRect().width)]);
    expect(factsWidth / sheetWidth).toBeGreaterThan(0.95);
    const values = facts.locator('dt, dd');
    expect(await values.count()).toBe(12);
    const lines = await Promise.all((await values.all()).map(async (value) => `${await value.textContent()}: ${await lineCount(value)}`));
    expect(lines.filter((line) => !line.endsWith(': 1'))).toEqual([]);
  });

  it('open the categories wide enough for their names, inside the window', async () => {
    const { page } = await desktop({ replies: looksReplies([FABRIC], FABRIC.id) });
    await page.setViewportSize({ width: 950, height: 600 });
    await page.keyboard.press('Alt+3');
    await page.getByRole('button', { name: 'Categories' }).click();
    const menu = page.locator('.discover-menu');
    const option = menu.getByRole('checkbox', { name: 'Adventure and RPG' });
    await option.waitFor();
    const box = await menu.evaluate((node) => node.getBoundingClientRect().toJSON() as DOMRect);
    expect(box.width).toBeGreaterThanOrEqual(240);
    expect([box.left >= 0, box.right <= 950]).toEqual([true, true]);
    expect(await lineCount(option)).toBe(1);
  });

  it('mark Discover’s chosen source by its colour, not only by a bolder word', async () => {
    const { page } = await desktop({ replies: looksReplies([FABRIC], FABRIC.id) });
    await page.keyboard.press('Alt+3');
    const sources = page.getByRole('group', { name: 'Source' });
    await sources.getByRole('button', { name: 'Modrinth', pressed: true }).waitFor();
    const background = (name: string) => sources.getByRole('button', { name, exact: true }).evaluate((node) => getComputedStyle(node).backgroundColor);
    expect(await background('Modrinth')).not.toBe(await background('Both'));
  });

  it('say so when no version and no palette entry matches', async () => {
    const { page } = await desktop({ replies: looksReplies() });
    await page.keyboard.press('Control+n');
    const sheet = page.getByRole('dialog', { name: 'Create a game' });
    await sheet.locator('.version-row[aria-selected="true"]').first().waitFor();
    await sheet.getByRole('searchbox').fill('zzz');
    await sheet.getByText('No Minecraft version matches “zzz”.').waitFor();

    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+k');
    const palette = page.getByRole('dialog', { name: 'Search actions and games' });
    await palette.getByRole('searchbox').fill('qqqq');
    await palette.getByText('Nothing matches “qqqq”. Try a game\'s name or an action such as Settings.').waitFor();
  });

  it('keep a long name on one line in Recent games, whole in its tooltip', async () => {
    const { page } = await desktop({ replies: looksReplies() });
    await page.setViewportSize({ width: 950, height: 600 });
    const name = page.locator('.recent-name', { hasText: /^The long winter/ });
    await name.waitFor();
    expect([await lineCount(name), await name.getAttribute('title')]).toEqual([1, LONG_NAME]);
  });

  it('show a pinned card’s pin filled, never crossed out', async () => {
    const { page } = await desktop({ replies: looksReplies(), localStorage: { tolm_pinned_games: JSON.stringify([GAME_B.id]) } });
    await page.keyboard.press('Alt+2');
    const pinned = page.getByRole('button', { name: `Unpin ${GAME_B.name}` });
    const unpinned = page.getByRole('button', { name: `Pin ${GAME_A.name}` });
    await pinned.waitFor();
    expect(await page.locator('.game-pin svg.lucide-pin-off').count()).toBe(0);
    const fill = (button: Locator) => button.locator('svg').evaluate((node) => getComputedStyle(node).fill);
    expect(await fill(pinned)).not.toBe('none');
    expect(await fill(unpinned)).toBe('none');
  });

  it('centre every page at 1920 × 1080, and let the Library grow its columns', async () => {
    const { page } = await desktop({ replies: looksReplies() });
    await page.setViewportSize({ width: 1920, height: 1080 });
    const gaps: Record<string, number> = {};
    for (const [place, heading] of [
      ['home', 'TOLM'],
      ['library', 'Library'],
      ['discover', 'Discover.'],
      ['downloads', 'Downloads'],
      ['settings', 'Settings.'],
      ['support', 'Help'],
    ] as const) {
      await page.locator(`[data-place="${place}"]`).click();
      await page.getByRole('heading', { level: 1, name: heading }).waitFor();
      const view = page.locator(`.page-view:not([hidden]) > .page`).first();
      gaps[place] = await view.evaluate((node) => {
        const content = node.closest('.content')!.getBoundingClientRect();
        const box = node.getBoundingClientRect();
        return Math.round(Math.abs(box.left - content.left - (content.right - box.right)));
      });
    }
    // The content's own scroll bar may take a few pixels on one side.
    expect(Object.entries(gaps).filter(([, gap]) => gap > 20)).toEqual([]);

    await page.locator('[data-place="library"]').click();
    const columns = await page.locator('.library-grid').evaluate((node) => getComputedStyle(node).gridTemplateColumns.split(' ').length);
    expect(columns).toBeGreaterThanOrEqual(5);
  });

  it('mark the selected game in the Library, and move the mark with the selection', async () => {
    const { page, mock } = await desktop({ replies: looksReplies([GAME_A, GAME_B], GAME_A.id) });
    await page.keyboard.press('Alt+2');
    const card = (id: string) => page.locator(`.game-card[data-game="${id}"]`);
    await card(GAME_A.id).waitFor();
    const look = (id: string) => card(id).evaluate((node) => `${getComputedStyle(node).borderTopColor} ${getComputedStyle(node).boxShadow}`);
    expect([await card(GAME_A.id).getAttribute('aria-current'), await card(GAME_B.id).getAttribute('aria-current')]).toEqual(['true', null]);
    expect(await look(GAME_A.id)).not.toBe(await look(GAME_B.id));

    await mock.setReply('selectGame', { ok: snapshotRecord([GAME_A, GAME_B], GAME_B.id) });
    await mock.setReply('snapshot', { ok: snapshotRecord([GAME_A, GAME_B], GAME_B.id) });
    await page.getByRole('button', { name: `Select ${GAME_B.name}` }).click();
    await expect.poll(() => card(GAME_B.id).getAttribute('aria-current')).toBe('true');
    expect(await card(GAME_A.id).getAttribute('aria-current')).toBeNull();
  });
});
