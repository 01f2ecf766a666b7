import { describe, expect, it } from 'vitest';
import {
  formatMemory,
  guessJavaMajor,
  loaderAndVersion,
  loaderKind,
  loaderLabel,
  versionEraLabel,
  versionTypeLabel,
} from './format-game';

describe('guessJavaMajor', () => {
  it.each<[string, number | null]>([
    ['1.20.4', 17],
    ['1.20.5', 21],
    ['1.20', 17],
    ['1.16.5', 8],
    ['1.8.9', 8],
    ['1.17.1', 16],
    ['1.18.2', 17],
    ['1.19', 17],
    ['1.21', 21],
    ['1.21.4', 21],
    ['26.1', 25],
    ['27.0.1', 25],
    ['25.4', null],
    ['2.0', null],
    ['24w14a', null],
    ['1.21.5-pre1', null],
    ['1.21.4.1', null],
    ['', null],
  ])('%s needs Java %s', (version, java) => {
    expect(guessJavaMajor(version)).toBe(java);
  });
});

describe('versionEraLabel', () => {
  it.each([
    ['26.3', '26.x Era'],
    ['1.21.4', '1.21.x · Tricky Trials'],
    ['1.20.1', '1.20.x · Trails & Tales'],
    ['1.19.4', '1.19.x · Wild Update'],
    ['1.18.2', '1.18.x · Caves & Cliffs II'],
    ['1.17', '1.17.x · Caves & Cliffs I'],
    ['1.16.5', '1.16.x · Nether Update'],
    ['1.15.2', '1.13.x – 1.15.x · Modern Vanilla'],
    ['1.13', '1.13.x – 1.15.x · Modern Vanilla'],
    ['1.12.2', '1.7.x – 1.12.x · Classic Golden Era'],
    ['1.10', '1.7.x – 1.12.x · Classic Golden Era'],
    ['1.7.10', '1.7.x – 1.12.x · Classic Golden Era'],
    ['1.6.4', '1.0.x – 1.6.x · Early Releases'],
    ['1.1', '1.0.x – 1.6.x · Early Releases'],
    ['24w14a', '1.0.x – 1.6.x · Early Releases'],
  ])('%s belongs to "%s"', (id, label) => {
    expect(versionEraLabel(id)).toBe(label);
  });
});

describe('loader words', () => {
  it.each<[string | null, string, string]>([
    [null, 'vanilla', 'Vanilla · Minecraft 1.21.4'],
    ['', 'vanilla', 'Vanilla · Minecraft 1.21.4'],
    ['fabric:0.16.9', 'fabric', 'Fabric 0.16.9 · Minecraft 1.21.4'],
    ['0.16.9', 'fabric', 'Fabric 0.16.9 · Minecraft 1.21.4'],
    ['quilt:0.27.1', 'quilt', 'Quilt 0.27.1 · Minecraft 1.21.4'],
  ])('%s is %s, shown as "%s"', (loader, kind, facts) => {
    expect(loaderKind(loader)).toBe(kind);
    expect(loaderAndVersion(loader, '1.21.4')).toBe(facts);
  });

  it('labels the loader alone for the drawer', () => {
    expect([loaderLabel(null), loaderLabel('fabric:0.16.9'), loaderLabel('quilt:0.27.1')]).toEqual(['Vanilla', 'Fabric 0.16.9', 'Quilt 0.27.1']);
  });
});

describe('formatMemory', () => {
  it.each([
    [4096, '4 GB'],
    [1536, '1.5 GB'],
    [6144, '6 GB'],
    [1000, '1.0 GB'],
  ])('%s MB reads %s', (mb, text) => {
    expect(formatMemory(mb)).toBe(text);
  });
});

describe('versionTypeLabel', () => {
  it.each([
    ['old_alpha', 'Alpha'],
    ['old_beta', 'Beta'],
    ['release', 'Release'],
    ['snapshot', 'Snapshot'],
  ])('%s reads %s', (type, label) => {
    expect(versionTypeLabel(type)).toBe(label);
  });
});
