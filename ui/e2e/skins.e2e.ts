import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { count, desktop, tabStaysIn } from './support/desktop';
import { snapshotRecord } from './support/fixtures';
import type { MockFixtures, MockHandle } from './support/mock-bridge';
import { NO_PROBLEMS } from './support/page';
import { pngDataUrl, skinDataUrl } from './support/png';

const NOTCH = { id: 'acc-notch', kind: 'microsoft', name: 'Notch', uuid: 'b50ad385829d3141a2167e7d7539ba7f', verified: '2025-03-04T12:00:00+00:00' };
const STEVE = { id: 'acc-steve', kind: 'offline', name: 'Steve_1', uuid: '5627dd98e6be3c21b8a8e92344183641' };
const IMPORTED = skinDataUrl([10, 120, 200]);
const STEVE_PNG = pngDataUrl(readFileSync(new URL('../public/wardrobe/steve.png', import.meta.url)));

function withAccount(account: unknown) {
  const base = snapshotRecord();
  return { ...base, data: { ...base.data, accounts: account ? [account] : [], selectedAccount: null } };
}

async function argsOf(mock: MockHandle, op: string): Promise<unknown[]> {
  return (await mock.calls()).filter((call) => call.op === op).map((call) => call.args);
}

async function openStudio(fixtures: Partial<MockFixtures> = {}, account: unknown = null) {
  const opened = await desktop({
    ...fixtures,
    replies: { snapshot: { ok: withAccount(account) }, skinStudio: { ok: null }, accountSkin: { ok: null }, ...fixtures.replies },
  });
  const { page } = opened;
  await page.keyboard.press('Alt+5');
  await page.getByRole('heading', { level: 1, name: 'Skins' }).waitFor();
  return opened;
}

const status = (page: Page) => page.locator('.studio-status').textContent();
const badge = (page: Page) => page.locator('.studio-badge').textContent();
const skinTitle = (page: Page) => page.getByRole('region', { name: 'Skin' }).locator('.panel-title').textContent();
const inlineError = (page: Page) => page.locator('.inline-error');
const capeRadio = (page: Page, name: string) => page.getByRole('group', { name: 'Cape' }).getByRole('radio', { name });

describe('the skin studio', () => {
  it('loads its chunk only when Skins opens, and opens on TOLM Field, not dirty, with the TOLM cape', async () => {
    const { page, mock, problems } = await desktop({ replies: { snapshot: { ok: withAccount(null) }, skinStudio: { ok: null } } });
    const studioChunks = () => page.evaluate(() => performance.getEntriesByType('resource').filter((entry) => /\/SkinStudio-[^/]*\.js$/.test(entry.name)).length);
    expect(await studioChunks()).toBe(0);
    await page.keyboard.press('Alt+5');
    await page.getByRole('heading', { level: 1, name: 'Skins' }).waitFor();
    expect(await studioChunks()).toBe(1);
    await expect.poll(() => count(mock, 'skinStudio')).toBe(1);

    expect(await skinTitle(page)).toBe('TOLM Field');
    expect(await badge(page)).toBe('Saved in TOLM');
    expect(await page.getByRole('button', { name: 'Save look' }).isDisabled()).toBe(true);
    expect(await capeRadio(page, 'TOLM Signature preview only').isChecked()).toBe(true);
    expect(await status(page)).toBe('Changes stay in this preview until you save them in TOLM or apply them to your account.');
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('opens the file dialog with the PNG filter and previews the imported file', async () => {
    const { page, mock } = await openStudio({ dialogPath: '/home/player/hero.PNG', replies: { skinImport: { ok: { name: 'Imported skin', skin: IMPORTED, variant: 'classic' } } } });
    await page.getByRole('button', { name: 'Choose PNG file…' }).click();
    await expect.poll(() => argsOf(mock, 'skinImport')).toEqual([{ path: '/home/player/hero.PNG' }]);
    const dialogs = (await mock.calls()).filter((call) => call.command === 'dialog.open');
    expect(dialogs.map((call) => call.args)).toEqual([{ filters: [{ name: 'PNG image', extensions: ['png'] }] }]);
    await expect.poll(() => status(page)).toBe('Previewing Imported skin. Nothing is saved yet.');
    expect(await badge(page)).toBe('Preview · not saved');
  });

  it('takes one dropped PNG of any case, refuses two paths, and passes a .jpg to the general drop handling', async () => {
    const { page, mock } = await openStudio({
      replies: { skinImport: { ok: { name: 'Imported skin', skin: IMPORTED, variant: 'classic' } }, classifyDrop: { ok: { kind: 'unknown' } } },
    });
    await mock.emit('drop-paths', ['/home/player/hero.PNG']);
    await expect.poll(() => argsOf(mock, 'skinImport')).toEqual([{ path: '/home/player/hero.PNG' }]);

    await mock.emit('drop-paths', ['/home/player/a.png', '/home/player/b.png']);
    await expect.poll(() => inlineError(page).locator('.inline-error-message').textContent()).toBe('Drop one file or game folder at a time.');
    expect(await count(mock, 'skinImport')).toBe(1);

    await mock.emit('drop-paths', ['/home/player/photo.jpg']);
    await expect.poll(() => argsOf(mock, 'classifyDrop')).toEqual([{ source: '/home/player/photo.jpg' }]);
    expect(await count(mock, 'skinImport')).toBe(1);
  });

  it('searches with the trimmed text and clears the field', async () => {
    const { page, mock } = await openStudio({ replies: { skinOnline: { ok: { name: 'jeb_', skin: IMPORTED, variant: 'slim' } } } });
    const field = page.getByRole('textbox', { name: /search by Minecraft username/ });
    await field.fill('  jeb_  ');
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(() => argsOf(mock, 'skinOnline')).toEqual([{ input: 'jeb_' }]);
    await expect.poll(() => status(page)).toBe("Previewing jeb_'s skin. Nothing is saved yet.");
    expect(await field.inputValue()).toBe('');
    expect(await page.getByRole('radio', { name: 'Slim (3 px)' }).isChecked()).toBe(true);
  });

  it('saves a built-in look as a data URL with the cape "tolm", and the note stands in for an offline profile', async () => {
    const { page, mock } = await openStudio({ replies: { skinSave: { ok: { cape: true, name: 'Saved look', skin: STEVE_PNG, variant: 'classic' } } } }, STEVE);
    await page.getByRole('button', { name: /^Steve$/ }).click();
    expect(await badge(page)).toBe('Preview · not saved');
    await page.getByRole('button', { name: 'Save look' }).click();
    await expect.poll(() => argsOf(mock, 'skinSave')).toEqual([{ skin: STEVE_PNG, variant: 'classic', cape: 'tolm' }]);
    await expect.poll(() => status(page)).toBe('Saved in TOLM. Your games show it as a local pack that only you see; your Minecraft account is unchanged.');
    expect(await badge(page)).toBe('Saved in TOLM');

    const note = page.getByRole('note');
    expect(await note.getByRole('heading').textContent()).toBe('Offline profile Preview');
    expect(await note.getByText('Save a local look for supported offline games. Other players may not see this appearance. Official uploads require a verified Microsoft Minecraft account.').count()).toBe(1);
    expect(await page.getByRole('button', { name: 'Load my wardrobe' }).count()).toBe(0);
  });

  it('loads the wardrobe with underscored cape names, saves the owned cape by id and applies it after confirming', async () => {
    const cape = pngDataUrl(readFileSync(new URL('../public/wardrobe/tolm-cape.png', import.meta.url)));
    const { page, mock } = await openStudio(
      {
        replies: {
          skinWardrobe: { ok: { capes: [{ active: true, id: 'cape-1', name: 'Cherry_Blossom', texture: cape }, { active: false, id: 'cape-2', name: null, texture: cape }], skin: IMPORTED, variant: 'classic' } },
          skinSave: { ok: { cape: false, name: 'Saved look', skin: IMPORTED, variant: 'classic' } },
          capeApply: { ok: null },
          skinApply: { ok: null },
        },
      },
      NOTCH,
    );
    await page.getByRole('button', { name: 'Load my wardrobe' }).click();
    await expect.poll(() => status(page)).toBe('Official wardrobe loaded.');
    expect(await capeRadio(page, 'Cherry_Blossom Active').isChecked()).toBe(true);
    expect(await capeRadio(page, 'Owned cape').count()).toBe(1);
    expect(await skinTitle(page)).toBe('Notch');

    await page.getByRole('button', { name: 'Save look' }).click();
    await expect.poll(() => argsOf(mock, 'skinSave')).toEqual([{ skin: IMPORTED, variant: 'classic', cape: 'cape-1' }]);

    await capeRadio(page, 'No cape').check();
    await page.getByRole('button', { name: 'Apply owned cape' }).click();
    const sheet = page.getByRole('dialog', { name: 'Change your official cape?' });
    expect(await sheet.getByText('Only a cape owned by this account can be equipped.').count()).toBe(1);
    await sheet.getByRole('button', { name: 'Confirm change' }).click();
    await sheet.waitFor({ state: 'detached' });
    expect(await argsOf(mock, 'capeApply')).toEqual([{ id: '' }]);
    expect(await status(page)).toBe('Minecraft appearance updated. Rejoin your game to see the change.');

    await capeRadio(page, 'TOLM Signature preview only').check();
    expect(await page.getByRole('button', { name: 'Apply owned cape' }).isDisabled()).toBe(true);
    await page.getByRole('button', { name: 'Apply to Minecraft' }).click();
    const wear = page.getByRole('dialog', { name: 'Wear this skin?' });
    expect(await wear.getByText('The PNG will be uploaded to Minecraft Services. The preview cape is not uploaded.').count()).toBe(1);
    await wear.getByRole('button', { name: 'Confirm change' }).click();
    await wear.waitFor({ state: 'detached' });
    expect(await argsOf(mock, 'skinApply')).toEqual([{ skin: IMPORTED, variant: 'classic', cape: 'tolm' }]);
    expect(await badge(page)).toBe('Saved in TOLM · on your Microsoft account');
  });

  it('shows a failed op inline on the page, leaves the look and clears the busy label', async () => {
    const { page } = await openStudio({ replies: { skinOnline: { error: 'No Minecraft player has this name.' } } });
    await page.getByRole('textbox', { name: /search by Minecraft username/ }).fill('nobody_here');
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    const error = inlineError(page);
    await error.waitFor();
    expect(await error.locator('.inline-error-message').textContent()).toBe('No Minecraft player has this name.');
    expect(await error.getByRole('button', { name: 'Report this ↗' }).count()).toBe(1);
    expect(await page.locator('.banner').count()).toBe(0);
    expect(await skinTitle(page)).toBe('TOLM Field');
    expect(await status(page)).toBe('Changes stay in this preview until you save them in TOLM or apply them to your account.');
    expect(await page.getByRole('button', { name: 'Choose PNG file…' }).isEnabled()).toBe(true);

    await error.getByRole('button', { name: 'Dismiss' }).click();
    await error.waitFor({ state: 'detached' });
  });

  it('keeps the confirmation sheet open with the failure inside it, traps Tab there and closes on Escape', async () => {
    const { page, mock } = await openStudio({ replies: { skinApply: { error: 'Minecraft Services refused the skin. [SKIN_REJECTED]' } } }, NOTCH);
    await page.getByRole('button', { name: 'Apply to Minecraft' }).click();
    const wear = page.getByRole('dialog', { name: 'Wear this skin?' });
    await wear.waitFor();
    const focusedText = () => page.evaluate(() => document.activeElement?.textContent ?? '');
    await expect.poll(focusedText).toBe('Confirm change');
    expect(await tabStaysIn(page, wear)).toBe(true);

    await wear.getByRole('button', { name: 'Confirm change' }).click();
    await expect.poll(() => argsOf(mock, 'skinApply').then((calls) => calls.length)).toBe(1);
    await wear.getByText('Minecraft Services refused the skin. [SKIN_REJECTED]').waitFor();
    expect(await inlineError(page).count()).toBe(1);
    expect(await status(page)).toBe('Changes stay in this preview until you save them in TOLM or apply them to your account.');
    expect(await badge(page)).toBe('Saved in TOLM');

    await page.keyboard.press('Escape');
    await wear.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Apply to Minecraft');
    // Back on the page, the failure shows in the studio until dismissed.
    expect(await inlineError(page).locator('.inline-error-message').textContent()).toBe('Minecraft Services refused the skin. [SKIN_REJECTED]');
  });
});
