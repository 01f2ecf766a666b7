import { describe, expect, it } from 'vitest';
import {
  buildLabel,
  defaultGameName,
  initialChoice,
  lacksSpace,
  loaderArgument,
  loaderFootnote,
  memoryRange,
  nameToCreate,
  POPULAR_GROUP,
  preferredBuild,
  readCatalog,
  readLoaderBuilds,
  reviewLoader,
  versionGroups,
  versionRange,
  visibleRows,
  type ListView,
  type VersionRow,
} from './create-game';

const row = (id: string, type = 'release', fabric = false, quilt = false): VersionRow => ({ id, type, fabric, quilt });

// Newest first, as the catalog lists them.
const ROWS: VersionRow[] = [
  row('24w14a', 'snapshot', true),
  row('1.21.4', 'release', true, true),
  row('1.20.5', 'release', true),
  row('1.20.1', 'release', true, true),
  row('1.16.5', 'release', true),
  row('1.12.2'),
  row('1.8.9'),
  row('1.6.4'),
];

const view = (change: Partial<ListView> = {}): ListView => ({ showSnapshots: false, filter: 'all', search: '', ...change });
const ids = (rows: readonly VersionRow[]) => rows.map((item) => item.id);

describe('the memory the sheet starts with', () => {
  it.each([
    [16_384, 6144, 16_384],
    [6000, 2048, 5632],
    [8192, 4096, 8192],
    [1500, 4096, 1024],
  ])('with %s MB it recommends %s on a slider topped at %s', (ramMB, recommended, max) => {
    expect(memoryRange(ramMB)).toEqual({ min: 1024, max, recommended });
  });
});

describe('the version list', () => {
  it.each<[string, Partial<ListView>, string[]]>([
    ['hides snapshots while the switch is off', {}, ['1.21.4', '1.20.5', '1.20.1', '1.16.5', '1.12.2', '1.8.9', '1.6.4']],
    ['shows them with the switch on', { showSnapshots: true }, ids(ROWS)],
    ['shows only snapshots with their filter, whatever the switch', { filter: 'snapshot' }, ['24w14a']],
    ['shows only releases with their filter', { filter: 'release', showSnapshots: true }, ['1.21.4', '1.20.5', '1.20.1', '1.16.5', '1.12.2', '1.8.9', '1.6.4']],
    ['keeps Fabric versions', { filter: 'fabric', showSnapshots: true }, ['24w14a', '1.21.4', '1.20.5', '1.20.1', '1.16.5']],
    ['keeps Quilt versions', { filter: 'quilt' }, ['1.21.4', '1.20.1']],
    ['searches the id, trimmed and without case', { search: '  1.20 ' }, ['1.20.5', '1.20.1']],
    ['finds 1.7 to 1.12 by "legacy"', { search: 'Legacy' }, ['1.12.2', '1.8.9']],
    ['finds Fabric versions by "fabric"', { search: 'fabric' }, ['1.21.4', '1.20.5', '1.20.1', '1.16.5']],
    ['finds Quilt versions by "quilt"', { search: 'QUILT' }, ['1.21.4', '1.20.1']],
    ['finds nothing for other words', { search: 'forge' }, []],
  ])('%s', (_case, change, expected) => {
    expect(ids(visibleRows(ROWS, view(change)))).toEqual(expected);
  });

  it('groups the popular versions first in their own order, then the eras as they first occur', () => {
    const shown = visibleRows(ROWS, view({ showSnapshots: true }));
    const groups = versionGroups(shown, view({ showSnapshots: true }));
    expect(groups.map((group) => [group.label, ids(group.rows)])).toEqual([
      ['⭐ Popular Releases', ['1.21.4', '1.20.1', '1.16.5', '1.12.2', '1.8.9']],
      ['1.0.x – 1.6.x · Early Releases', ['24w14a', '1.6.4']],
      ['1.21.x · Tricky Trials', ['1.21.4']],
      ['1.20.x · Trails & Tales', ['1.20.5', '1.20.1']],
      ['1.16.x · Nether Update', ['1.16.5']],
      ['1.7.x – 1.12.x · Classic Golden Era', ['1.12.2', '1.8.9']],
    ]);
  });

  it.each<[string, Partial<ListView>]>([
    ['a search', { search: '1.2' }],
    ['a filter', { filter: 'release' }],
  ])('has no popular group with %s', (_case, change) => {
    const groups = versionGroups(visibleRows(ROWS, view(change)), view(change));
    expect(groups.map((group) => group.label)).not.toContain(POPULAR_GROUP);
  });

  it('names the range from the oldest to the newest id, or 1.0 to 26.3 when empty', () => {
    expect(versionRange(ROWS)).toBe('Minecraft version · 1.6.4 – 24w14a');
    expect(versionRange([])).toBe('Minecraft version · 1.0 – 26.3');
  });
});

describe('the replies', () => {
  it('reads the rows and the latest release, leaving out rows without an id', () => {
    const catalog = readCatalog({
      versions: [{ fabric: true, id: '1.21.4', quilt: false, releaseTime: 'x', type: 'release' }, { type: 'release' }, null],
      latest: { release: '1.21.4', snapshot: '24w14a' },
    });
    expect(catalog).toEqual({ rows: [row('1.21.4', 'release', true)], latestRelease: '1.21.4' });
    expect(readCatalog(null)).toEqual({ rows: [], latestRelease: '' });
  });

  it('chooses the version asked for when listed, else the latest release', () => {
    const catalog = { rows: ROWS, latestRelease: '1.21.4' };
    expect(initialChoice(catalog, '1.16.5')).toBe('1.16.5');
    expect(initialChoice(catalog, '1.2.5')).toBe('1.21.4');
    expect(initialChoice(catalog, null)).toBe('1.21.4');
  });

  it('reads the loader builds that carry a version, null places left out', () => {
    expect(readLoaderBuilds([{ version: '0.16.9', stable: true }, null, { version: '0.17.0-beta', stable: false }, { stable: true }])).toEqual([
      { version: '0.16.9', stable: true },
      { version: '0.17.0-beta', stable: false },
    ]);
    expect(readLoaderBuilds({ version: '0.16.9' })).toEqual([]);
  });
});

// Quilt's loader list as its metadata service answers it: newest first, and no "stable" member.
const QUILT_LIST = [
  { separator: '.', build: 1, maven: 'org.quiltmc:quilt-loader:0.30.0-beta.2', version: '0.30.0-beta.2' },
  { separator: '.', build: 1, maven: 'org.quiltmc:quilt-loader:0.30.0-beta.1', version: '0.30.0-beta.1' },
  { separator: '.', build: 1, maven: 'org.quiltmc:quilt-loader:0.29.1', version: '0.29.1' },
  { separator: '+build.', build: 132, maven: 'org.quiltmc:quilt-loader:0.4.2+build.132', version: '0.4.2+build.132' },
  { separator: '.', build: 1, maven: 'org.quiltmc:quilt-loader:0.4.1-rc.3+build.7', version: '0.4.1-rc.3+build.7' },
];

describe('stable and experimental builds', () => {
  it('tells a Quilt build without a pre-release part as stable, its own flag deciding for Fabric', () => {
    expect(readLoaderBuilds(QUILT_LIST).map(buildLabel)).toEqual([
      '0.30.0-beta.2 · experimental',
      '0.30.0-beta.1 · experimental',
      '0.29.1 · stable',
      '0.4.2+build.132 · stable',
      '0.4.1-rc.3+build.7 · experimental',
    ]);
    expect(readLoaderBuilds([{ version: '0.16.9', stable: false }, { version: '0.16.8-beta', stable: true }]).map(buildLabel)).toEqual([
      '0.16.9 · experimental',
      '0.16.8-beta · stable',
    ]);
  });

  it.each<[string, unknown, string]>([
    ['Quilt with betas leading: the newest stable build', QUILT_LIST, '0.29.1'],
    [
      'Fabric with an unstable build leading: the newest stable one',
      [
        { version: '0.17.0', stable: false },
        { version: '0.16.9', stable: true },
        { version: '0.16.8', stable: true },
      ],
      '0.16.9',
    ],
    ['a stable build leading: that build', [{ version: '0.16.9', stable: true }, { version: '0.16.8', stable: true }], '0.16.9'],
    ['only experimental builds: the newest', [{ version: '0.30.0-beta.2' }, { version: '0.30.0-beta.1' }], '0.30.0-beta.2'],
    ['no builds: none', [], ''],
  ])('preselects %s', (_case, reply, expected) => {
    const builds = readLoaderBuilds(reply);
    expect(preferredBuild(builds)).toBe(expected);
    expect(loaderArgument('quilt', '', builds)).toBe(expected === '' ? null : `quilt:${expected}`);
  });
});

describe('the loader argument', () => {
  const builds = [
    { version: '0.16.9', stable: true },
    { version: '0.16.8', stable: true },
  ];
  it.each<[string, Parameters<typeof loaderArgument>, string | null]>([
    ['Vanilla sends none', ['vanilla', '0.16.9', builds], null],
    ['the chosen build', ['fabric', '0.16.8', builds], 'fabric:0.16.8'],
    ['the first build when none was chosen', ['fabric', '', builds], 'fabric:0.16.9'],
    ['the chosen build, even an experimental one', ['quilt', '0.30.0-beta.1', readLoaderBuilds(QUILT_LIST)], 'quilt:0.30.0-beta.1'],
    ['Quilt with its prefix', ['quilt', '', [{ version: '0.27.1', stable: false }]], 'quilt:0.27.1'],
    ['none for an empty list', ['fabric', '0.16.9', []], null],
  ])('%s', (_case, args, expected) => {
    expect(loaderArgument(...args)).toBe(expected);
  });

  it('is shown in the review and the footnote', () => {
    expect([reviewLoader(null), reviewLoader('fabric:0.16.9'), reviewLoader('quilt:0.27.1+mc')]).toEqual([
      'Vanilla (Clean)',
      'Fabric 0.16.9',
      'Quilt 0.27.1+mc',
    ]);
    expect([loaderFootnote('vanilla', ''), loaderFootnote('fabric', ''), loaderFootnote('quilt', '0.27.1')]).toEqual([
      'Official game files only, isolated.',
      'Fabric loader stable',
      'Quilt loader 0.27.1',
    ]);
  });
});

describe('names and space', () => {
  it('follows the type and version until typed, and falls back to "Minecraft <version>" when blank', () => {
    expect(defaultGameName('fabric', '1.21.4')).toBe('Fabric 1.21.4');
    expect(nameToCreate('  My world  ', '1.21.4')).toBe('My world');
    expect(nameToCreate('   ', '1.21.4')).toBe('Minecraft 1.21.4');
  });

  it('refuses a plan whose free space is below its disk need', () => {
    expect(lacksSpace({ bytes: 1, disk: 2_000_000_000, free: 1_999_999_999, java: 21, files: 1 })).toBe(true);
    expect(lacksSpace({ bytes: 1, disk: 2_000_000_000, free: 2_000_000_000, java: 21, files: 1 })).toBe(false);
  });
});
