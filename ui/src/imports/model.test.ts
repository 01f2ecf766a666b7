import { describe, expect, it } from 'vitest';
import { operation } from '../testing/fakes';
import {
  backupTime,
  initialDestination,
  instanceContentLine,
  instanceVersionLine,
  kindLabel,
  migrationLabel,
  migrationProgress,
  readBackups,
  readInstances,
  readReview,
  readSmartDrop,
  recoveringBackup,
  recoveryNotice,
  reviewedContent,
  savesPath,
  type BackupEntry,
  type Instance,
} from './model';

const MIB = 1024 * 1024;

const INSTANCE: Instance = {
  source: 'Prism Launcher',
  name: 'Alpha',
  version: '1.20.1',
  loaderKind: 'fabric',
  loaderVersion: '0.15.11',
  path: '/home/player/.local/share/PrismLauncher/instances/Alpha',
  worlds: 2,
  mods: 14,
  bytes: 150 * MIB,
  supported: true,
  note: 'Worlds, mods, configs, packs and settings are copied.',
};

describe('a smart drop', () => {
  const target = (id: string, compatible: boolean) => ({ id, name: id, version: '1.20.1', loader: null, compatible, reason: compatible ? null : 'Needs a Fabric game.' });

  it('keeps the targets in the given order and drops what is not a target', () => {
    const drop = readSmartDrop({
      kind: 'mod',
      title: 'Sodium',
      source: '/s.jar',
      targets: [target('b', true), 'x', { name: 'no id' }, target('a', false)],
      suggested: 'b',
      newGame: null,
    });
    expect(drop.targets.map((item) => [item.id, item.compatible, item.reason])).toEqual([
      ['b', true, ''],
      ['a', false, 'Needs a Fabric game.'],
    ]);
    expect(drop.newGame).toBeNull();
  });

  it.each([
    ['the suggested compatible game', 'b', 'b'],
    ['none when nothing is suggested', null, null],
    ['none when the suggestion cannot take it', 'a', null],
    ['none when the suggestion is not listed', 'z', null],
  ])('starts with %s', (_case, suggested, chosen) => {
    expect(initialDestination(readSmartDrop({ targets: [target('b', true), target('a', false)], suggested }))).toBe(chosen);
  });

  it('reads a new-game proposal, with no loader for vanilla', () => {
    expect(readSmartDrop({ newGame: { name: 'Pack', version: '1.20.1', loader: '0.16.9' } }).newGame).toEqual({ name: 'Pack', version: '1.20.1', loader: '0.16.9' });
    expect(readSmartDrop({ newGame: { name: 'Pack', version: '1.20.1', loader: null } }).newGame?.loader).toBeNull();
    expect(readSmartDrop({ newGame: { name: 'Pack' } }).newGame).toBeNull();
  });

  it.each([
    ['mod', 'Mod'],
    ['mrpack', 'Modrinth pack'],
    ['resource', 'Resource pack'],
    ['shader', 'Shader pack'],
    ['world', 'World'],
    ['datapack', 'CONTENT'],
    ['toString', 'CONTENT'],
  ])('names the kind %s %s', (kind, label) => {
    expect(kindLabel(kind)).toBe(label);
  });
});

describe('an import review', () => {
  it('reads the facts the sheet shows', () => {
    const review = readReview({
      token: 't',
      filename: 'world.zip',
      kind: 'world',
      notes: ['First.', 7, 'Second.'],
      dependencies: ['fabricloader >=0.15'],
      expandedBytes: 157_286_400,
      fileCount: 12,
      version: '1.20.1',
      loader: null,
      backup: 'A verified backup of existing content is made before changes.',
      replaces: ['kubejs/startup.js', 3, 'defaultconfigs/a.toml'],
    });
    expect(review).toMatchObject({
      notes: ['First.', 'Second.'],
      dependencies: ['fabricloader >=0.15'],
      loader: null,
      replaces: ['kubejs/startup.js', 'defaultconfigs/a.toml'],
    });
    expect(review && reviewedContent(review)).toBe('12 entries · up to 150 MiB');
  });

  it('replaces nothing when the reply names nothing', () => {
    expect(readReview({ token: 't' })?.replaces).toEqual([]);
    expect(readReview({ token: 't', replaces: 'kubejs' })?.replaces).toEqual([]);
  });

  it('lists the files a Modrinth pack downloads, without those the client may do without', () => {
    const index = {
      files: [
        { path: 'mods/sodium.jar', downloads: ['https://cdn.modrinth.com/sodium.jar'] },
        { path: 'mods/iris.jar', env: { client: 'required', server: 'unsupported' } },
        { path: 'mods/optional.jar', env: { client: 'optional' } },
        { path: 'mods/server-only.jar', env: { client: 'unsupported' } },
        { path: 7 },
        { env: { client: 'required' } },
        { path: 'resourcepacks/faithful.zip' },
      ],
    };
    const pack = { token: 't', kind: 'mrpack', meta: { 'modrinth.index.json': index } };
    expect(readReview(pack)?.downloads).toEqual(['mods/sodium.jar', 'mods/iris.jar', 'resourcepacks/faithful.zip']);
    // Only a pack downloads anything.
    expect(readReview({ ...pack, kind: 'world' })?.downloads).toEqual([]);
    expect(readReview({ ...pack, meta: { 'modrinth.index.json': { files: 'mods' } } })?.downloads).toEqual([]);
    expect(readReview({ token: 't', kind: 'mrpack' })?.downloads).toEqual([]);
  });

  it('is nothing without a token to confirm', () => {
    expect(readReview({ filename: 'x.jar' })).toBeNull();
    expect(readReview(null)).toBeNull();
  });
});

describe('an instance of another launcher', () => {
  it.each<[string, Partial<Instance>, string]>([
    ['supported', {}, '2 worlds · 14 mods · 150 MiB'],
    ['with one of each', { worlds: 1, mods: 1 }, '1 world · 1 mod · 150 MiB'],
    ['empty', { worlds: 0, mods: 0, bytes: 0 }, '0 worlds · 0 mods · 0 MiB'],
    ['whose mods stay behind', { supported: false, loaderKind: 'forge' }, '2 worlds · 150 MiB'],
  ])('counts a %s instance as %s', (_case, change, line) => {
    expect(instanceContentLine({ ...INSTANCE, ...change })).toBe(line);
  });

  it('names its version and loader, and its migration by name or else version', () => {
    expect(instanceVersionLine(INSTANCE)).toBe('1.20.1 · Fabric 0.15.11');
    expect(migrationLabel(INSTANCE)).toBe('Alpha');
    expect(migrationLabel({ ...INSTANCE, name: '' })).toBe('1.20.1');
  });

  it('reads a scan, leaving out entries without a path', () => {
    expect(readInstances({ instances: [INSTANCE, { name: 'no path' }, null] })).toEqual([INSTANCE]);
    expect(readInstances(null)).toEqual([]);
  });

  it.each([
    ['a third done', { done: 50 * MIB, total: 150 * MIB, files: 12 }, '50.0 MiB / 150 MiB · 12 files', 1 / 3],
    ['past its total', { done: 200 * MIB, total: 150 * MIB, files: 3 }, '200 MiB / 150 MiB · 3 files', 1],
    ['before the total is known', { done: 0, total: 0, message: 'Reading Alpha' }, 'Reading Alpha', 0],
  ])('shows copying %s', (_case, change, line, fraction) => {
    expect(migrationProgress(operation({ phase: 'copying', ...change }))).toEqual({ line, fraction });
  });
});

describe('backups', () => {
  it('keeps the reply order and leaves out entries without an id', () => {
    expect(
      readBackups([
        { created: '2025-06-02T10:00:00+00:00', game: 'g', id: '20250602-100000-aaaaaaaa', schema: 1 },
        { created: '2025-06-01T10:00:00+00:00' },
        { created: '2025-06-01T09:00:00+00:00', id: '20250601-090000-bbbbbbbb' },
      ]).map((entry) => entry.id),
    ).toEqual(['20250602-100000-aaaaaaaa', '20250601-090000-bbbbbbbb']);
    expect(readBackups({ id: 'x' })).toEqual([]);
  });

  it.each<[string, unknown, BackupEntry['recovers'], string | null]>([
    ['an import', 'import', 'import', 'An interrupted import left this game between its old and new files. Restore backup 20250601-090000-bbbbbbbb, made just before the import, to bring it back.'],
    ['a restore', 'restore', 'restore', 'An interrupted restore left this game between two backups. Restore backup 20250601-090000-bbbbbbbb again to finish it.'],
    ['nothing', undefined, null, null],
    ['something else', 'update', null, null],
  ])('names the backup that brings the game back after %s', (_case, recovers, read, notice) => {
    const entries = readBackups([
      { created: '2025-06-02T10:00:00+00:00', id: '20250602-100000-aaaaaaaa' },
      { created: '2025-06-01T09:00:00+00:00', id: '20250601-090000-bbbbbbbb', recovers },
    ]);
    expect(entries.map((entry) => entry.recovers)).toEqual([null, read]);
    const entry = recoveringBackup(entries);
    expect(entry && recoveryNotice(entry)).toBe(notice);
  });

  it('shows the time in local form, and a text that is not a time as it came', () => {
    const created = '2025-06-02T10:00:00+00:00';
    expect(backupTime(created, 'en-GB')).toBe(new Date(Date.parse(created)).toLocaleString('en-GB'));
    expect(backupTime('soon', 'en-GB')).toBe('soon');
  });
});

describe('the saves path', () => {
  it('follows the folder the game really has, else its id', () => {
    expect(savesPath('/data', { id: 'id-1', folder: 'Survival' })).toBe('/data/games/Survival/saves');
    expect(savesPath('/data', { id: 'id-1', folder: null })).toBe('/data/games/id-1/saves');
  });
});
