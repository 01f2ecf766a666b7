import { describe, expect, it } from 'vitest';
import { customRows, mergeStatuses, modeTabs, monogram, pingInChunks, popularShown, POPULAR_ROWS, statusText, type StatusMap } from './status';

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const up = (checked: string, extra: Record<string, unknown> = {}) => ({ online: true, players: 10, max: 100, version: '1.21', motd: 'Hi', favicon: PNG, latency: 40, checked, ...extra });
const down = (checked: string) => ({ online: false, checked, error: 'Connection refused.' });

describe('mergeStatuses', () => {
  it.each<[string, unknown[], { online: boolean; lastOnlineChecked: string | null }]>([
    ['an online answer is its own last online', [up('t1')], { online: true, lastOnlineChecked: 't1' }],
    ['an offline answer after an online one takes it', [up('t1'), down('t2')], { online: false, lastOnlineChecked: 't1' }],
    ['a second offline answer keeps it', [up('t1'), down('t2'), down('t3')], { online: false, lastOnlineChecked: 't1' }],
    ['a newer online answer replaces it', [up('t1'), down('t2'), up('t3')], { online: true, lastOnlineChecked: 't3' }],
    ['offline from the start has none', [down('t1')], { online: false, lastOnlineChecked: null }],
  ])('%s', (_case, replies, expected) => {
    let map: StatusMap = {};
    for (const result of replies) map = mergeStatuses(map, { 'a.example': result });
    const status = map['a.example'];
    expect(status?.online).toBe(expected.online);
    expect(status?.lastOnline?.checked ?? null).toBe(expected.lastOnlineChecked);
    expect(Object.keys(status?.lastOnline ?? {})).not.toContain('lastOnline');
  });

  it('keeps favicons only as PNG data URLs and other members only in the types shown', () => {
    const map = mergeStatuses({}, {
      'b.example': up('t1', { favicon: 'https://evil.example/x.png', players: '12', version: { text: 'x' } }),
      'c.example': 'not a result',
    });
    expect(map['b.example']).toMatchObject({ favicon: null, players: null, version: null });
    expect(map).not.toHaveProperty('c.example');
  });

  it('shows the last online facts beside "No answer"', () => {
    const map = mergeStatuses(mergeStatuses({}, { a: up('2026-01-01T10:00:00+00:00') }), { a: down('2026-01-01T10:05:00+00:00') });
    expect(statusText(map.a, false, Date.parse('2026-01-01T10:05:00+00:00'))).toEqual({
      text: 'No answer · seen 5 minutes ago',
      title: 'Connection refused.',
      tone: 'offline',
    });
    expect(statusText(undefined, true).text).toBe('Checking…');
    expect(statusText(undefined, false).text).toBe('Not checked');
    expect(statusText(map.a && { ...map.a, ...up('t'), lastOnline: null }, false).text).toBe('Online · 40 ms');
  });
});

describe('pingInChunks', () => {
  it('sends at most 60 addresses per call, one call after another', async () => {
    const addresses = Array.from({ length: 62 }, (_, index) => `s${index}.example`);
    const sizes: number[] = [];
    let running = 0;
    await pingInChunks(
      addresses,
      async (chunk) => {
        running += 1;
        expect(running).toBe(1);
        sizes.push(chunk.length);
        await Promise.resolve();
        running -= 1;
        return {};
      },
      () => {},
    );
    expect(sizes).toEqual([60, 2]);
  });
});

describe('monogram', () => {
  it.each<[string, string, number]>([
    ['Hypixel', 'Hy', 8 + ([...'Hypixel'].reduce((h, c) => (h * 31 + c.charCodeAt(0)) % 2 ** 32, 7) % 40)],
    ['', '', 8 + (7 % 40)],
    ['★ ☆', '', 8 + (((7 * 31 + 0x2605) * 31 + 32) * 31 + 0x2606) % 2 ** 32 % 40],
    ['2b2t', '2b', 8 + ([...'2b2t'].reduce((h, c) => (h * 31 + c.charCodeAt(0)) % 2 ** 32, 7) % 40)],
  ])('%j', (name, letters, hue) => {
    expect(monogram(name)).toEqual({ letters, hue });
  });

  it('keeps the hash within 32 bits for long names', () => {
    const { hue } = monogram('A server with a very long name indeed, longer than most');
    expect(hue).toBeGreaterThanOrEqual(8);
    expect(hue).toBeLessThan(48);
    expect(Number.isInteger(hue)).toBe(true);
  });
});

describe('the popular list', () => {
  it('holds 6 rows that accept offline profiles, in 9 modes, and all 18 modes without the filter', () => {
    const offline = modeTabs(POPULAR_ROWS, true, 'All', false);
    expect(offline.tabs[0]).toMatchObject({ label: 'All modes', countText: '6 servers' });
    expect(offline.tabs).toHaveLength(10);
    expect(offline.toggle).toBeNull();
    const all = modeTabs(POPULAR_ROWS, false, 'All', false);
    expect(all.tabs.map((tab) => tab.id)).toEqual(['All', 'BedWars', 'SkyWars', 'SkyBlock', 'Survival', 'Lifesteal', 'Prison', 'Practice', 'Factions', 'Towny']);
    expect(all.toggle).toBe('Show 9 more modes');
    expect(modeTabs(POPULAR_ROWS, false, 'Community', false).tabs.at(-1)?.id).toBe('Community');
    expect(modeTabs(POPULAR_ROWS, false, 'All', true)).toMatchObject({ toggle: 'Show fewer modes' });
    expect(modeTabs(POPULAR_ROWS, false, 'All', true).tabs).toHaveLength(19);
    expect(all.tabs.find((tab) => tab.id === 'Towny')?.countText).toBe('2 servers');
    expect(modeTabs(POPULAR_ROWS, false, 'All', true).tabs.find((tab) => tab.id === 'Pixelmon')?.countText).toBe('1 server');
  });

  it('finds rows by tag as well as by name, and sorts by players with unknown ones last in list order', () => {
    const filter = { mode: 'All', offlineOnly: false, search: '  SkyBlock ', sort: 'players' as const };
    const found = popularShown(POPULAR_ROWS, filter, {});
    expect(found.map((row) => row.name)).toContain('SkyBlock.net');
    expect(found.map((row) => row.name)).toContain('Hypixel');
    expect(found.length).toBe(POPULAR_ROWS.filter((row) => row.modes.includes('SkyBlock')).length);
    const statuses = mergeStatuses({}, { 'skyblock.net': up('t', { players: 5 }), 'play.fadecloud.com': up('t', { players: 50 }) });
    const sorted = popularShown(POPULAR_ROWS, filter, statuses).map((row) => row.name);
    expect(sorted.slice(0, 3)).toEqual(['FadeCloud', 'SkyBlock.net', 'Hypixel']);
    const byName = popularShown(POPULAR_ROWS, { ...filter, search: '', sort: 'name' }, {}).map((row) => row.name);
    expect(byName[0]).toBe('2b2t');
  });
});

describe('customRows', () => {
  it('takes the user list of the reply, skipping entries without an address', () => {
    expect(customRows({ custom: [{ address: 'a.example', name: 'A' }, { name: 'no address' }, { address: 'b.example', name: '' }], featured: [] })).toEqual([
      { name: 'A', address: 'a.example', modes: [], tags: [], featured: false },
      { name: 'b.example', address: 'b.example', modes: [], tags: [], featured: false },
    ]);
    expect(customRows(null)).toBeNull();
  });
});
