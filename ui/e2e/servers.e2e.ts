import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { count, desktop } from './support/desktop';
import { snapshotRecord } from './support/fixtures';
import type { MockHandle } from './support/mock-bridge';
import { NO_PROBLEMS, twoFrames } from './support/page';

const START = new Date('2026-11-02T10:00:00Z');
const OFFLINE_ACCOUNT = { id: 'acc-off', kind: 'offline', name: 'Steve', uuid: 'u1' };
const MICROSOFT_ACCOUNT = { id: 'acc-ms', kind: 'microsoft', name: 'Alex', uuid: 'u2' };

function withAccount(account: unknown, games?: unknown[]) {
  const snapshot = games ? snapshotRecord(games, null) : snapshotRecord();
  return { ...snapshot, data: { ...snapshot.data, accounts: account ? [account] : [], selectedAccount: account ? (account as { id: string }).id : null } };
}

function serverList(custom: Array<{ address: string; name: string }>) {
  return { custom: custom.map((entry) => ({ added: '2026-11-01T09:00:00+00:00', ...entry })), featured: [] };
}

const online = (checked: string, extra: Record<string, unknown> = {}) => ({
  checked,
  favicon: null,
  latency: 42,
  max: 20,
  motd: 'Welcome to Mine',
  online: true,
  players: 3,
  protocol: 769,
  version: 'Paper 1.21.4',
  ...extra,
});

const installClock = async (context: BrowserContext) => context.clock.install({ time: START });

async function openServers(page: Page) {
  await page.keyboard.press('Alt+4');
  await page.getByRole('heading', { level: 1, name: 'Servers' }).waitFor();
}

/**
 * Leaves for Home and waits until Home shows: a page change can take a frame to apply, and a
 * clock moved before it would find the Servers page still the visible one.
 */
async function openHome(page: Page) {
  await page.keyboard.press('Alt+1');
  await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
}

async function pingArgs(mock: MockHandle): Promise<string[][]> {
  return (await mock.calls()).filter((call) => call.op === 'serverPing').map((call) => (call.args as { addresses: string[] }).addresses);
}

/** A Microsoft account without servers of its own, whose next add answers with "new.example". */
const withoutServers = () =>
  desktop({
    replies: {
      snapshot: { ok: withAccount(MICROSOFT_ACCOUNT) },
      servers: { ok: serverList([]) },
      serverPing: { ok: {} },
      serverAdd: { ok: serverList([{ address: 'new.example', name: 'New' }]) },
    },
  });

function popularRows(page: Page) {
  return page.getByRole('list', { name: 'Popular servers' }).getByRole('listitem');
}

describe('the Servers page', () => {
  it('pings only while visible: reopened at 30 s it sends nothing, at 60 s once; a server gone quiet keeps its last facts', async () => {
    const { page, mock, problems } = await desktop(
      {
        replies: {
          snapshot: { ok: withAccount(MICROSOFT_ACCOUNT) },
          servers: { ok: serverList([{ address: 'mine.example', name: 'Mine' }]) },
          serverPing: { ok: { 'mine.example': online('2026-11-02T10:00:00+00:00') } },
        },
      },
      { beforeLoad: installClock },
    );
    await openServers(page);
    await expect.poll(() => count(mock, 'serverPing')).toBe(1);
    const mine = page.getByRole('list', { name: 'Your servers' }).getByRole('listitem');
    await mine.getByText('Online · 42 ms').waitFor();
    expect(await mine.getByText('3 online').count()).toBe(1);
    expect((await pingArgs(mock))[0]?.slice(0, 2)).toEqual(['mine.example', 'mc.hypixel.net']);

    await openHome(page);
    await page.clock.fastForward(30_000);
    await openServers(page);
    await twoFrames(page);
    expect(await count(mock, 'serverPing')).toBe(1);

    await mock.setReply('serverPing', { ok: { 'mine.example': { checked: '2026-11-02T10:01:00+00:00', error: 'Connection timed out.', online: false } } });
    await openHome(page);
    await page.clock.fastForward(30_000);
    await openServers(page);
    await expect.poll(() => count(mock, 'serverPing')).toBe(2);
    // The page's clock also runs on by itself, which a loaded machine can stretch past a minute.
    await mine.getByText(/^No answer · seen \d+ minutes? ago$/).waitFor();
    expect(await mine.getByTitle('Connection timed out.').count()).toBe(1);
    expect(await mine.getByText('Paper 1.21.4').count()).toBe(1);
    expect(await mine.getByText('3 online').count()).toBe(0);

    await mine.getByRole('button', { name: 'Mine details' }).click();
    const drawer = page.getByRole('dialog', { name: 'Mine' });
    await drawer.getByText('Welcome to Mine').waitFor();
    expect(await drawer.getByText("Last attempt: Connection timed out. A server that doesn't answer once may just be busy or restarting.").count()).toBe(1);
    await page.keyboard.press('Escape');
    await drawer.waitFor({ state: 'detached' });
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('sends 30 own servers and the 32 popular ones as pings of 60 and 2 addresses', async () => {
    const own = Array.from({ length: 30 }, (_, index) => ({ address: `s${index}.example`, name: `Server ${index}` }));
    const { page, mock } = await desktop({
      replies: { servers: { ok: serverList(own) }, serverPing: { ok: {} } },
    });
    await openServers(page);
    await expect.poll(() => count(mock, 'serverPing')).toBe(2);
    const sent = await pingArgs(mock);
    expect(sent.map((addresses) => addresses.length)).toEqual([60, 2]);
    expect(sent.flat().slice(0, 30)).toEqual(own.map((entry) => entry.address));
    expect(sent[1]).toEqual(['2b2t.org', 'minefort.com']);
  });

  it('with an offline profile lists the 6 servers that take one; a Microsoft account clears the filter and shows nine of 18 modes', async () => {
    const { page, mock } = await desktop({
      replies: { snapshot: { ok: withAccount(OFFLINE_ACCOUNT) }, servers: { ok: serverList([]) }, serverPing: { ok: {} } },
    });
    await openServers(page);
    await expect.poll(() => popularRows(page).count()).toBe(6);
    const tabs = page.getByRole('tablist', { name: 'Game modes' }).getByRole('tab');
    expect(await tabs.first().innerText()).toMatch(/All modes\s+6 servers/);
    expect(await page.getByText('Steve is an offline profile', { exact: false }).count()).toBe(1);
    expect(await page.getByRole('switch', { name: 'Works with offline profiles' }).getAttribute('aria-checked')).toBe('true');

    await mock.setReply('snapshot', { ok: withAccount(MICROSOFT_ACCOUNT) });
    await mock.emit('state-changed', null);
    await expect.poll(() => popularRows(page).count()).toBe(32);
    expect(await page.getByRole('switch', { name: 'Works with offline profiles' }).getAttribute('aria-checked')).toBe('false');
    expect(await tabs.count()).toBe(10);
    await page.getByRole('button', { name: 'Show 9 more modes' }).click();
    await expect.poll(() => tabs.count()).toBe(19);
    await page.getByRole('button', { name: 'Show fewer modes' }).waitFor();

    await page.getByRole('searchbox', { name: 'Search popular servers' }).fill('skyblock');
    const names = await popularRows(page).locator('.server-name').allInnerTexts();
    expect(names.some((name) => name.startsWith('SkyBlock.net'))).toBe(true);
    expect(names.some((name) => name.startsWith('Hypixel'))).toBe(true);
  });

  it('adds a server and pings only it; a duplicate shows the message and leaves the form open, until a server added after all', async () => {
    const { page, mock } = await withoutServers();
    await openServers(page);
    await expect.poll(() => count(mock, 'serverPing')).toBe(1);
    await page.getByRole('button', { name: 'Add server' }).click();
    const form = page.getByRole('form', { name: 'Add server' });
    const save = form.getByRole('button', { name: 'Save server' });
    expect(await save.isDisabled()).toBe(true);
    await form.getByRole('textbox', { name: 'Name' }).fill('New');
    await form.getByRole('textbox', { name: 'Address' }).fill('new.example');
    await save.click();
    await expect.poll(() => mock.toasts()).toContain('Server added.');
    await form.waitFor({ state: 'detached' });
    await expect.poll(() => pingArgs(mock)).toEqual([expect.any(Array), ['new.example']]);
    expect((await mock.calls()).find((call) => call.op === 'serverAdd')?.args).toEqual({ name: 'New', address: 'new.example' });

    await mock.setReply('serverAdd', { error: 'That server is already in your list.' });
    await page.getByRole('button', { name: 'Add server' }).click();
    await form.getByRole('textbox', { name: 'Address' }).fill('new.example');
    await form.getByRole('button', { name: 'Save server' }).click();
    await page.getByRole('alert').getByText('That server is already in your list.').waitFor();
    expect(await form.getByRole('textbox', { name: 'Address' }).inputValue()).toBe('new.example');

    // A server added after all puts the failure right.
    await mock.setReply('serverAdd', { ok: serverList([{ address: 'new.example', name: 'New' }, { address: 'other.example', name: 'Other' }]) });
    await form.getByRole('textbox', { name: 'Address' }).fill('other.example');
    await form.getByRole('button', { name: 'Save server' }).click();
    await form.waitFor({ state: 'detached' });
    expect(await page.getByRole('alert').count()).toBe(0);
  });

  it('keeps a server added while the first read is under way when that read answers late without it', async () => {
    const { page, mock } = await withoutServers();
    await mock.hold('servers');
    await openServers(page);
    await page.getByRole('button', { name: 'Add server' }).click();
    const form = page.getByRole('form', { name: 'Add server' });
    await form.getByRole('textbox', { name: 'Address' }).fill('new.example');
    await form.getByRole('button', { name: 'Save server' }).click();
    const yours = page.getByRole('list', { name: 'Your servers' }).getByRole('listitem');
    await yours.getByText('new.example').waitFor();

    await mock.release('servers');
    await twoFrames(page);
    expect(await yours.locator('.server-address').allInnerTexts()).toEqual(['new.example']);
    expect(await page.getByText('Servers you add are saved here.').count()).toBe(0);
  });

  it('without games shows "No games yet" and disables every Join', async () => {
    const { page } = await desktop({
      replies: {
        snapshot: { ok: withAccount(MICROSOFT_ACCOUNT, []) },
        servers: { ok: serverList([{ address: 'mine.example', name: 'Mine' }]) },
        serverPing: { ok: {} },
      },
    });
    await openServers(page);
    const joinWith = page.getByRole('button', { name: 'No games yet' });
    await joinWith.waitFor();
    expect(await joinWith.isDisabled()).toBe(true);
    const joins = page.getByRole('button', { name: /^Join / });
    expect(await joins.count()).toBe(33);
    for (const button of await joins.all()) expect(await button.isDisabled()).toBe(true);
  });

  it('joins a server with the chosen game: launch with the server, and the toast', async () => {
    const { page, mock } = await desktop({
      replies: {
        snapshot: { ok: withAccount(MICROSOFT_ACCOUNT) },
        servers: { ok: serverList([{ address: 'mine.example:25570', name: 'Mine' }]) },
        serverPing: { ok: {} },
        launch: { ok: { started: true } },
      },
    });
    await openServers(page);
    await page.getByRole('button', { name: 'Join Mine', exact: true }).click();
    await expect.poll(async () => (await mock.calls()).find((call) => call.op === 'launch')?.args).toEqual({
      id: '0b8e4a52-6c1f-4d7e-9a3b-2f6d8c1e5a70',
      server: 'mine.example:25570',
    });
    await expect.poll(() => mock.toasts()).toContain('Starting Survival and joining Mine…');
  });

  it('shows a join that fails on the page, once and in view, with the way to report it', async () => {
    const { page, problems } = await desktop({
      replies: {
        snapshot: { ok: withAccount(MICROSOFT_ACCOUNT) },
        servers: { ok: serverList([{ address: 'mine.example:25570', name: 'Mine' }]) },
        serverPing: { ok: {} },
        launch: { error: 'Java could not start.' },
      },
    });
    await openServers(page);
    // The last popular server: the page scrolls down to it.
    await popularRows(page).last().getByRole('button', { name: /^Join / }).click();
    const failure = page.getByRole('alert').filter({ hasText: 'Java could not start.' });
    await failure.waitFor();
    expect(await page.getByText('Java could not start.').count()).toBe(1);
    // In view, and no notice left saying the game is starting.
    expect(await failure.isVisible()).toBe(true);
    expect(await failure.evaluate((box) => box.getBoundingClientRect().top >= 0)).toBe(true);
    expect(await page.locator('.toast').count()).toBe(0);
    await failure.getByRole('button', { name: 'Report this ↗' }).click();
    await page.getByRole('dialog', { name: 'Report a problem' }).waitFor();
    expect(problems).toEqual(NO_PROBLEMS);
  });
});
