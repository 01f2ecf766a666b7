import { describe, expect, it } from 'vitest';
import { game, operation, snapshotWith } from '../testing/fakes';
import { isBusy, isGameActive, isTracked, phaseLabel } from './operation';
import { selectedGameOf } from './snapshot';

describe('busy and tracked phases', () => {
  it.each([
    ['planning', true, true],
    ['downloading', true, true],
    ['runtime', true, true],
    ['verifying', true, true],
    ['launching', true, true],
    ['importing', true, true],
    ['backup', true, true],
    ['copying', true, true],
    ['authenticating', true, false],
    ['running', false, false],
    ['ready', false, false],
    ['failed', false, false],
    ['cancelled', false, false],
    ['extracting', false, false],
    ['', false, false],
  ])('%s: busy %s, tracked %s', (phase, busy, tracked) => {
    expect(isBusy(operation({ phase }))).toBe(busy);
    expect(isTracked(operation({ phase }))).toBe(tracked);
  });

  it('is never busy without an operation', () => {
    expect(isBusy(null)).toBe(false);
  });

  it('counts a game active only while its own operation is busy', () => {
    const install = operation({ phase: 'downloading', gameId: 'a' });
    expect(isGameActive(install, 'a')).toBe(true);
    expect(isGameActive(install, 'b')).toBe(false);
    expect(isGameActive(operation({ phase: 'running', gameId: 'a' }), 'a')).toBe(false);
  });
});

describe('phaseLabel', () => {
  it.each([
    ['planning', 'Preparing'],
    ['preparing', 'Preparing'],
    ['runtime', 'Getting Java'],
    ['backup', 'Backing up'],
    ['copying', 'Copying files'],
    ['downloading', 'Downloading'],
    ['verifying', 'Verifying'],
    ['extracting', 'Extracting'],
    ['installing', 'Installing'],
    ['launching', 'Starting Minecraft'],
    ['authenticating', 'Signing in'],
    ['migrating', 'Moving files'],
    ['importing', 'Importing'],
    ['repairing', 'Repairing'],
    ['ready', 'Done'],
    ['failed', 'Failed'],
    ['cancelled', 'Cancelled'],
    ['running', 'Running'],
    ['toString', 'ToString'],
    ['', ''],
  ])('%s reads "%s"', (phase, label) => {
    expect(phaseLabel(phase)).toBe(label);
  });
});

describe('selected game', () => {
  const a = game('a');
  const b = game('b');
  it.each([
    ['no games', [], 'a', null],
    ['the named game', [a, b], 'b', 'b'],
    ['the first game when the selection names none', [a, b], 'gone', 'a'],
    ['the first game without a selection', [a, b], null, 'a'],
  ])('%s', (_case, games, selected, expected) => {
    expect(selectedGameOf(snapshotWith(games, selected))?.id ?? null).toBe(expected);
  });
});
