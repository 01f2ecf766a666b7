import { describe, expect, it } from 'vitest';
import { FrameController } from '../frame/frame-controller';
import { PageController } from '../page/controller';
import { createPlatform } from '../platform/platform';
import type { Snapshot } from '../state/snapshot';
import { PageStore } from '../state/store';
import { fakeBridge, game, memoryPrefs, operation, snapshotWith } from '../testing/fakes';

const flush = () => new Promise((resolve) => setImmediate(resolve));

/** A frame whose native side selects games in `snapshot` and answers every other op with true. */
function setup(snapshot: Snapshot, failSelect = false) {
  let current = snapshot;
  const native = fakeBridge((op, args) => {
    if (op === 'selectGame') {
      if (failSelect) throw 'Game not found.';
      current = { ...current, data: { ...current.data, selectedGame: (args as { id: string }).id } };
      return current;
    }
    return op === 'snapshot' ? current : true;
  });
  const store = new PageStore();
  store.setSnapshot(snapshot);
  const prefs = memoryPrefs();
  const controller = new PageController({
    platform: createPlatform(native.bridge),
    store,
    prefs,
    sounds: { play: () => {} },
    now: () => 0,
    timers: { setTimeout: () => 0, clearTimeout: () => {} },
  });
  const frame = new FrameController({ store, controller, prefs, playSound: () => {}, now: () => 0, sendSkinDrop: () => {} });
  return { native, store, frame };
}

describe('playing a game from a list', () => {
  const withAccount = (snapshot: Snapshot): Snapshot => ({
    ...snapshot,
    data: { ...snapshot.data, accounts: [{ id: 'acc', name: 'Steve', kind: 'offline', uuid: 'u' }], selectedAccount: 'acc' },
  });
  const a = game('a');
  const b = game('b');

  it.each<[string, Snapshot, string[], string]>([
    ['selects it first, then launches it', withAccount(snapshotWith([a, b], 'a')), ['selectGame', 'snapshot', 'launch', 'snapshot'], ''],
    [
      'selects it, then does nothing while another game installs',
      withAccount({ ...snapshotWith([a, b], 'a'), operation: operation({ gameId: 'a', phase: 'downloading' }) }),
      ['selectGame', 'snapshot'],
      '',
    ],
    ['selects it, then opens the Stop sheet while it runs', withAccount(snapshotWith([a, b], 'a', { b: 7 })), ['selectGame', 'snapshot'], 'stop'],
    ['installs a game that is not installed', withAccount(snapshotWith([a, { ...b, installed: false }], 'b')), ['install', 'snapshot'], ''],
  ])('%s', async (_case, snapshot, ops, sheet) => {
    const { native, store, frame } = setup(snapshot);
    await frame.playListed('b');
    await flush();
    expect(native.ops()).toEqual(ops);
    expect(store.get().sheet).toBe(sheet);
  });

  it('stops when the selection fails, with its message in the banner', async () => {
    const { native, store, frame } = setup(withAccount(snapshotWith([a, b], 'a')), true);
    await frame.playListed('b');
    await flush();
    expect(native.ops()).toEqual(['selectGame', 'matchIssue']);
    expect(store.get().banner).toBe('Game not found.');
  });
});
