/** Opening the built page as the desktop window shows it, for the tests that drive the page over the mock bridge. */
import type { Browser, Locator, Page } from 'playwright-core';
import { expect } from 'vitest';
import { baseReplies } from './fixtures';
import { openDesktopPage, type MockFixtures, type MockHandle } from './mock-bridge';
import type { OpenOptions } from './page';

/** The arguments of every dispatch of `op`, in order. */
export async function argsOf(mock: MockHandle, op: string): Promise<Array<Record<string, unknown>>> {
  return (await mock.calls()).filter((call) => call.op === op).map((call) => call.args as Record<string, unknown>);
}

/** How many times the page dispatched `op`. */
export async function count(mock: MockHandle, op: string): Promise<number> {
  return (await mock.ops()).filter((name) => name === op).length;
}

/**
 * Snapshot reads of a page start: the first read, and the read after handing
 * the stored theme to the native side.
 */
export const START_SNAPSHOT_READS = 2;

/**
 * Opens the desktop page over the quiet session's replies and waits until
 * its start-up snapshot reads have been made. Unless `freshProfile` is set,
 * the first-run tour is marked done, so it does not cover the page.
 */
export async function desktop(
  fixtures: Partial<MockFixtures> = {},
  { freshProfile = false, browser, beforeLoad }: { freshProfile?: boolean; browser?: Browser; beforeLoad?: OpenOptions['beforeLoad'] } = {},
) {
  const opened = await openDesktopPage(
    {
      ...fixtures,
      replies: { ...baseReplies(), ...fixtures.replies },
      localStorage: { ...(freshProfile ? {} : { tolm_tour_done: '1' }), ...fixtures.localStorage },
    },
    '/',
    { ...(browser ? { browser } : {}), ...(beforeLoad ? { beforeLoad } : {}) },
  );
  await expect.poll(() => count(opened.mock, 'snapshot')).toBe(START_SNAPSHOT_READS);
  await opened.page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
  return opened;
}

/**
 * Tabs once round every focusable element of `sheet` and one further, then
 * Shift+Tabs back once; whether focus was inside the sheet after every press.
 */
export async function tabStaysIn(page: Page, sheet: Locator): Promise<boolean> {
  const focusables = await sheet.locator('button:not([disabled]), input:not([disabled]), a[href], select, textarea').count();
  const presses = [...Array<string>(focusables + 1).fill('Tab'), 'Shift+Tab'];
  for (const key of presses) {
    await page.keyboard.press(key);
    if (!(await sheet.evaluate((element) => element.contains(document.activeElement)))) return false;
  }
  return true;
}
