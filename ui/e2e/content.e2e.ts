import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { desktop } from './support/desktop';
import { GAME_A, operationRecord } from './support/fixtures';
import type { MockHandle } from './support/mock-bridge';
import { NO_PROBLEMS } from './support/page';

async function argsOf(mock: MockHandle, op: string): Promise<unknown[]> {
  return (await mock.calls()).filter((call) => call.op === op).map((call) => call.args);
}

async function openIntegrations(page: Page) {
  await page.keyboard.press('Control+,');
  await page.getByRole('button', { name: /^Integrations/ }).click();
  await page.getByRole('heading', { name: 'Where mods come from.' }).waitFor();
}

describe('Settings › Integrations', () => {
  it('connects and disconnects CurseForge, with the status, the toasts and the exact key sent', async () => {
    const { page, mock, problems } = await desktop({
      replies: {
        discoverProviders: { ok: { curseforge: false, modrinth: true } },
        setCurseforgeKey: { ok: { curseforge: true, modrinth: true } },
      },
    });
    await openIntegrations(page);
    expect(await page.getByText("It's saved in the system keyring.", { exact: false }).count()).toBe(1);
    expect(await page.getByText('Not connected', { exact: true }).count()).toBe(1);
    const field = page.getByLabel('CurseForge API key');
    expect(await field.getAttribute('placeholder')).toBe('Paste a CurseForge API key');
    const connect = page.getByRole('button', { name: 'Connect', exact: true });
    await field.fill('   ');
    expect(await connect.isDisabled()).toBe(true);
    await field.fill(' key-123 ');
    await connect.click();
    await expect.poll(() => mock.toasts()).toContain("CurseForge connected. It's now a source in Discover.");
    expect(await argsOf(mock, 'setCurseforgeKey')).toEqual([{ key: ' key-123 ' }]);
    expect(await field.inputValue()).toBe('');
    expect(await field.getAttribute('placeholder')).toBe('Replace the saved key');

    await mock.setReply('setCurseforgeKey', { ok: { curseforge: false, modrinth: true } });
    await page.getByRole('button', { name: 'Disconnect' }).click();
    await expect.poll(() => mock.toasts()).toContain('CurseForge key removed.');
    expect(await argsOf(mock, 'setCurseforgeKey')).toEqual([{ key: ' key-123 ' }, { key: '' }]);
    await page.getByText('Not connected', { exact: true }).waitFor();
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('shows a refused key under the form and keeps the field', async () => {
    const { page } = await desktop({
      replies: {
        discoverProviders: { ok: { curseforge: false, modrinth: true } },
        setCurseforgeKey: { error: 'CurseForge refused this key.' },
      },
    });
    await openIntegrations(page);
    await page.getByLabel('CurseForge API key').fill('bad');
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await expect.poll(() => page.locator('.integrations-form [role="alert"]').textContent()).toBe('CurseForge refused this key.');
    expect(await page.getByLabel('CurseForge API key').inputValue()).toBe('bad');
  });
});

describe('the Mods & packs tab', () => {
  it('lists the content: a world has no Disable but can be removed; a mod toggles and the list is read again', async () => {
    const { page, mock } = await desktop({
      replies: {
        content: {
          ok: [
            { enabled: true, kind: 'mods', name: 'sodium.jar', path: 'mods/sodium.jar' },
            { enabled: true, kind: 'saves', name: 'My World', path: 'saves/My World' },
          ],
        },
        toggleContent: { ok: true },
        removeContent: { ok: true },
      },
    });
    await page.getByRole('region', { name: 'Selected game' }).getByRole('button', { name: 'Manage' }).click();
    const drawer = page.getByRole('dialog', { name: 'Survival' });
    await drawer.getByRole('tab', { name: 'Mods & packs' }).click();
    const rows = drawer.locator('.content-row');
    await expect.poll(() => rows.count()).toBe(2);
    expect(await rows.nth(0).getByRole('button').allTextContents()).toEqual(['Disable', 'Remove']);
    expect(await rows.nth(1).getByRole('button').allTextContents()).toEqual(['Remove']);

    const reads = (await argsOf(mock, 'content')).length;
    await rows.nth(0).getByRole('button', { name: 'Disable' }).click();
    await expect.poll(async () => (await argsOf(mock, 'content')).length).toBeGreaterThan(reads);
    expect(await argsOf(mock, 'toggleContent')).toEqual([{ id: GAME_A.id, path: 'mods/sodium.jar' }]);

    await rows.nth(1).getByRole('button', { name: 'Remove' }).click();
    const sheet = page.getByRole('dialog', { name: 'Remove this content?' });
    await sheet.getByText('saves/My World').waitFor();
    await sheet.getByRole('button', { name: 'Back up and remove' }).click();
    await sheet.waitFor({ state: 'detached' });
    await expect.poll(() => argsOf(mock, 'removeContent')).toEqual([{ id: GAME_A.id, path: 'saves/My World' }]);
  });

  it('disables Disable and Remove while an operation is busy and enables them once it is not', async () => {
    const { page, mock } = await desktop({
      replies: { content: { ok: [{ enabled: false, kind: 'mods', name: 'sodium.jar', path: 'mods/sodium.jar' }] } },
    });
    await page.getByRole('region', { name: 'Selected game' }).getByRole('button', { name: 'Manage' }).click();
    const drawer = page.getByRole('dialog', { name: 'Survival' });
    await drawer.getByRole('tab', { name: 'Mods & packs' }).click();
    const buttons = drawer.locator('.content-row').first().getByRole('button');
    await expect.poll(() => buttons.allTextContents()).toEqual(['Enable', 'Remove']);
    const disabled = () => buttons.evaluateAll((elements) => elements.map((element) => (element as HTMLButtonElement).disabled));
    expect(await disabled()).toEqual([false, false]);
    await mock.emit('operation', operationRecord({ gameId: 'another-game', phase: 'backup', message: 'Backing up' }));
    await expect.poll(disabled).toEqual([true, true]);
    await mock.emit('operation', operationRecord({ gameId: 'another-game', phase: 'ready', message: 'Done' }));
    await expect.poll(disabled).toEqual([false, false]);
  });
});
