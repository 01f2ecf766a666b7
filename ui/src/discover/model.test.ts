import { describe, expect, it } from 'vitest';
import { NamedFailure } from '../platform/platform';
import { effectiveSources, packSkip, packToast, recommendedVersion, resultsText, toggleCategory, type ContentVersion } from './model';

const version = (id: string, type: string, blocked = false): ContentVersion => ({ id, type, blocked, date: null, loaders: [], number: id });

describe('the recommended version', () => {
  it.each<[string, ContentVersion[], string | null]>([
    ['the first release', [version('b1', 'beta'), version('r1', 'release'), version('r2', 'release')], 'r1'],
    ['past a blocked release', [version('r1', 'release', true), version('b1', 'beta'), version('r2', 'release')], 'r2'],
    ['the first open one without an open release', [version('r1', 'release', true), version('b1', 'beta'), version('a1', 'alpha')], 'b1'],
    ['none when every version is blocked', [version('r1', 'release', true)], null],
  ])('%s', (_case, versions, id) => {
    expect(recommendedVersion(versions)?.id ?? null).toBe(id);
  });
});

describe('categories and sources', () => {
  const eight = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'];
  it.each<[string, string[], string, 'modrinth' | 'curseforge', string[]]>([
    ['Modrinth adds at the end', ['a'], 'b', 'modrinth', ['a', 'b']],
    ['Modrinth ignores a ninth', eight, 'i', 'modrinth', eight],
    ['Modrinth removes a chosen one', ['a', 'b'], 'a', 'modrinth', ['b']],
    ['CurseForge replaces the first', ['1'], '2', 'curseforge', ['2']],
  ])('%s', (_case, chosen, id, provider, result) => {
    expect(toggleCategory(chosen, id, provider)).toEqual(result);
  });

  it.each([
    ['both', true, ['modrinth', 'curseforge']],
    ['both', false, ['modrinth']],
    ['curseforge', false, ['curseforge']],
  ] as const)('%s with CurseForge connected %s searches %j', (source, connected, sources) => {
    expect(effectiveSources(source, connected)).toEqual(sources);
  });

  it.each([
    [['A', 'B'], [], 'Added A, B to G.'],
    [['A'], ['B (already installed)'], 'Added A to G. Skipped: B (already installed).'],
    [[], ['B (already installed)', 'C (no build for 1.21.4)'], 'Nothing new to add. B (already installed), C (no build for 1.21.4).'],
  ])('the pack toast for %j added, %j skipped', (added, skipped, text) => {
    expect(packToast(added, skipped, 'G')).toBe(text);
  });

  it.each([
    ['already present', new NamedFailure('Lithium is already in this game.', 'already-present'), 'Lithium (already installed)'],
    ['nothing fits', new NamedFailure('Lithium has no version for Minecraft 1.21.4 with Fabric.', 'no-fitting-version'), 'Lithium (no build for 1.21.4)'],
    // Any other failure keeps its own words, whatever they say.
    ['a 404', new Error('Modrinth doesn\'t have that (HTTP 404). It may have been removed.'), "Lithium (Modrinth doesn't have that (HTTP 404). It may have been removed.)"],
    ['offline', new Error('No internet connection.'), 'Lithium (No internet connection.)'],
    ['a text that says "already" without the kind', new Error('Lithium is already in this game.'), 'Lithium (Lithium is already in this game.)'],
    ['a text that says "no version" without the kind', new Error('Lithium has no version for Minecraft 1.21.4.'), 'Lithium (Lithium has no version for Minecraft 1.21.4.)'],
  ] as const)('a pack project skipped after %s reads its cause', (_case, failure, text) => {
    expect(packSkip('Lithium', failure, '1.21.4')).toBe(text);
  });
});

describe('the result count', () => {
  it.each([
    [0, '0 results'],
    [1, '1 result'],
    [24, '24 results'],
  ])('%i reads "%s"', (total, text) => {
    expect(resultsText(total)).toBe(text);
  });
});
