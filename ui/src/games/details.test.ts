import { describe, expect, it } from 'vitest';
import { game } from '../testing/fakes';
import { checkRowText, collectorText, contentCounts, EMPTY_LOG, launchSettingRows, logText, readCheckRows } from './details';

describe('what every launch sets', () => {
  it.each([
    ['1.21.4', 'G1 with a 20 ms pause target and a larger young generation and reserve'],
    ['24w14a', 'G1 with a 20 ms pause target and a larger young generation and reserve'],
    ['1.18.2', 'G1 with a 30 ms pause target and a larger young generation and reserve'],
    ['1.17.1', 'G1 with a 30 ms pause target and a larger young generation and reserve'],
    ['1.16.5', 'G1 with a 50 ms pause target'],
  ])('collects garbage for %s with "%s"', (version, text) => {
    expect(collectorText(version)).toBe(text);
  });

  it('tells the heap size in the memory row', () => {
    const [memory] = launchSettingRows({ ...game('a'), memory: 6144 });
    expect(memory?.note).toBe("Java starts with its full heap (6 GB, -Xms and -Xmx equal), so it doesn't resize the heap while you play.");
  });
});

describe('replies the drawer and the game check read', () => {
  it.each<[unknown, string]>([
    ['', EMPTY_LOG],
    [null, EMPTY_LOG],
    [{ text: 'x' }, EMPTY_LOG],
    ['[main] Loading Minecraft\n', '[main] Loading Minecraft\n'],
  ])('shows the log %j as its text or the empty note', (reply, shown) => {
    expect(logText(reply)).toBe(shown);
  });

  it('counts mods and worlds of a content list', () => {
    const reply = [
      { path: 'mods/sodium.jar', name: 'sodium.jar', kind: 'mods', enabled: true },
      { path: 'mods/old.jar.disabled', name: 'old.jar.disabled', kind: 'mods', enabled: false },
      { path: 'saves/World', name: 'World', kind: 'saves', enabled: true },
      { path: 'resourcepacks/pack.zip', name: 'pack.zip', kind: 'resourcepacks', enabled: true },
    ];
    expect(contentCounts(reply)).toEqual({ mods: 2, worlds: 1 });
    expect(contentCounts('nope')).toBeNull();
  });

  it('lists the check rows in the order returned as PASS or NEEDS ATTENTION', () => {
    const rows = readCheckRows([
      { code: 'files', ok: true, message: '812 files passed size and path checks. Hashes are checked during repair.' },
      { code: 'java', ok: false, message: 'Managed Java 21 needs provisioning.' },
      { code: 'odd' },
    ]);
    expect(rows.map(checkRowText)).toEqual([
      'PASS — 812 files passed size and path checks. Hashes are checked during repair.',
      'NEEDS ATTENTION — Managed Java 21 needs provisioning.',
    ]);
  });
});
