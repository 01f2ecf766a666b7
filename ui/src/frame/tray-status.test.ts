import { describe, expect, it, vi } from 'vitest';
import type { Account, Game, Snapshot } from '../state/snapshot';
import { game, operation, snapshotWith } from '../testing/fakes';
import { followTrayStatus, trayStatusFor } from './tray-status';

const STEVE: Account = { id: 'acc', name: 'Steve', kind: 'offline', uuid: 'u' };

function withAccount(snapshot: Snapshot, account: Account | null): Snapshot {
  return { ...snapshot, data: { ...snapshot.data, accounts: account ? [account] : [], selectedAccount: account?.id ?? null } };
}

const survival = (change: Partial<Game> = {}) => ({ ...game('a', 'Survival'), ...change });

describe('the tray status', () => {
  it.each<[string, Snapshot, string[], string, boolean, boolean]>([
    ['no game', snapshotWith([], null), ['TOLM 1.9.0', 'No games yet'], 'Create a game', false, false],
    ['an installed game never played', snapshotWith([survival()], 'a'), ['TOLM 1.9.0', 'Survival · Vanilla 1.21.4', 'Ready to play'], 'Play Survival', true, false],
    [
      'an installed game with play time',
      snapshotWith([survival({ playtime: 3720 })], 'a'),
      ['TOLM 1.9.0', 'Survival · Vanilla 1.21.4', 'Ready to play · 1 h 2 min played'],
      'Play Survival',
      true,
      false,
    ],
    [
      'a Fabric game not installed',
      snapshotWith([survival({ installed: false, loader: 'fabric:0.16.9' })], 'a'),
      ['TOLM 1.9.0', 'Survival · Fabric 1.21.4', 'Not installed yet'],
      'Install Survival',
      true,
      false,
    ],
    [
      'a Quilt game that runs',
      snapshotWith([survival({ loader: 'quilt:0.27.1' })], 'a', { a: 4242 }),
      ['TOLM 1.9.0', 'Survival · Quilt 1.21.4', 'Minecraft is running'],
      'Play Survival',
      true,
      true,
    ],
    [
      'a game whose install runs, with its progress message',
      { ...snapshotWith([survival()], 'a'), operation: operation({ gameId: 'a', phase: 'downloading', message: 'Downloading 12 of 40 files' }) },
      ['TOLM 1.9.0', 'Survival · Vanilla 1.21.4', 'Downloading 12 of 40 files'],
      'Play Survival',
      false,
      false,
    ],
    [
      'a game whose operation has no message yet',
      { ...snapshotWith([survival()], 'a'), operation: operation({ gameId: 'a', phase: 'verifying' }) },
      ['TOLM 1.9.0', 'Survival · Vanilla 1.21.4', 'Working…'],
      'Play Survival',
      false,
      false,
    ],
    [
      "another game's operation",
      { ...snapshotWith([survival(), game('b')], 'a'), operation: operation({ gameId: 'b', phase: 'downloading', message: 'Downloading' }) },
      ['TOLM 1.9.0', 'Survival · Vanilla 1.21.4', 'Ready to play'],
      'Play Survival',
      true,
      false,
    ],
  ])('with %s', (_case, snapshot, lines, play, canPlay, running) => {
    expect(trayStatusFor(snapshot)).toEqual({ tooltip: lines.join('\n'), play, canPlay, running });
  });

  it('ends with the selected account', () => {
    expect(trayStatusFor(withAccount(snapshotWith([survival()], 'a'), STEVE)).tooltip.split('\n')).toEqual([
      'TOLM 1.9.0',
      'Survival · Vanilla 1.21.4',
      'Ready to play',
      'Playing as Steve',
    ]);
    expect(trayStatusFor(withAccount(snapshotWith([], null), STEVE)).tooltip).toBe('TOLM 1.9.0\nNo games yet\nPlaying as Steve');
  });

  it('is sent at once and again only when it changes, and a failed send changes nothing', async () => {
    let snapshot = snapshotWith([survival()], 'a');
    const listeners = new Set<() => void>();
    const send = vi.fn().mockRejectedValue(new Error('Desktop required'));
    followTrayStatus(
      () => snapshot,
      (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
      send,
    );
    const changed = (next: Snapshot) => {
      snapshot = next;
      for (const listener of listeners) listener();
    };
    changed({ ...snapshot, freeDisk: 5 });
    const progress = (message: string) => ({ ...snapshot, operation: operation({ gameId: 'a', message }) });
    changed(progress('Downloading 1 of 2 files'));
    changed(progress('Downloading 2 of 2 files'));
    await Promise.resolve();
    expect(send.mock.calls.map(([status]) => status.tooltip.split('\n')[2])).toEqual([
      'Ready to play',
      'Downloading 1 of 2 files',
      'Downloading 2 of 2 files',
    ]);
  });
});
