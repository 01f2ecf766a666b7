import { describe, expect, it } from 'vitest';
import { gameStatus } from '../games/game-state';
import { game, operation, snapshotWith } from '../testing/fakes';
import { PageStore } from './store';

const clocks = { now: () => 0, wallNow: () => 0 };

/** A store showing game g1 (installed or not), with what Home says about it after each step. */
function session(installed: boolean) {
  const store = new PageStore(clocks);
  const g1 = { ...game('g1', 'Survival'), installed };
  store.setSnapshot(snapshotWith([g1], 'g1'));
  const status = () => gameStatus(store.get().snapshot, store.get().snapshot.data.games[0]!);
  return { store, g1, status };
}

describe('the operation the screens show', () => {
  it('keeps a finished install active until the snapshot read after it arrives', () => {
    const { store, g1, status } = session(false);
    store.setOperation(operation({ id: 'g1', gameId: 'g1', phase: 'verifying' }));
    store.setOperation(operation({ id: 'g1', gameId: 'g1', phase: 'ready', message: 'Installation verified. Your world is ready.' }));
    expect(status()).toBe('Verifying');
    // The tracker hears the ending at once.
    expect(store.get().tracker.history.map((entry) => entry.phase)).toEqual(['ready']);

    const read = snapshotWith([{ ...g1, installed: true }], 'g1');
    store.setSnapshot({ ...read, operation: operation({ id: 'g1', gameId: 'g1', phase: 'ready' }) });
    expect(status()).toBe('Ready to play');
    expect(store.get().tracker.history).toHaveLength(1);
  });

  it('keeps a launch starting until the read shows its game running', () => {
    const { store, g1, status } = session(true);
    store.setOperation(operation({ id: 'g1', gameId: 'g1', phase: 'launching' }));
    store.setOperation(operation({ id: 'g1', gameId: 'g1', phase: 'running', message: 'Minecraft is running' }));
    expect(status()).toBe('Starting Minecraft…');
    store.setSnapshot({ ...snapshotWith([g1], 'g1', { g1: 4242 }), operation: operation({ id: 'g1', gameId: 'g1', phase: 'running' }) });
    expect(status()).toBe('Running');
  });

  it('shows a start as active before its first record, and the old state again when the start fails', () => {
    const { store, status } = session(false);
    store.showStarting(operation({ id: '', gameId: 'g1', phase: 'planning' }));
    expect(status()).toBe('Preparing');
    expect(store.get().tracker.op).toBeNull();
    store.settle();
    expect(status()).toBe('Not installed yet');
  });

  it('shows an ending at once when the read that was to follow failed, and a record of no busy game at once', () => {
    const { store, status } = session(false);
    store.setOperation(operation({ id: 'g1', gameId: 'g1', phase: 'downloading' }));
    store.setOperation(operation({ id: 'g1', gameId: 'g1', phase: 'failed', error: 'Disk full.' }));
    store.settle();
    expect(status()).toBe("Didn't finish");

    store.setOperation(operation({ id: 'c', gameId: '', phase: 'ready', message: 'Cache cleaned.' }));
    expect(store.get().snapshot.operation?.message).toBe('Cache cleaned.');
  });
});
