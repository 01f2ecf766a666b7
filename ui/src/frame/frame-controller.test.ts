import { describe, expect, it, vi } from 'vitest';
import { PageController } from '../page/controller';
import { createPlatform } from '../platform/platform';
import type { Account, Snapshot } from '../state/snapshot';
import type { PageId } from './pages';
import { PageStore } from '../state/store';
import { deferred, fakeBridge, game, memoryPrefs, operation, snapshotWith } from '../testing/fakes';
import { CREATE_GAME_FIRST_MESSAGE, DROP_ONE_MESSAGE, FrameController, SCROLL_SETTLE_MS } from './frame-controller';

const flush = () => new Promise((resolve) => setImmediate(resolve));
const STEVE: Account = { id: 'acc', name: 'Steve', kind: 'offline', uuid: 'u' };

function withAccount(snapshot: Snapshot): Snapshot {
  return { ...snapshot, data: { ...snapshot.data, accounts: [STEVE], selectedAccount: STEVE.id } };
}

/** A frame over a fake bridge whose replies come from `answer`; the snapshot is `snapshot` and every other op answers true. */
function setup(snapshot: Snapshot, answer: (op: string, args: unknown) => unknown = () => undefined, prefs = memoryPrefs()) {
  const native = fakeBridge((op, args) => {
    const answered = answer(op, args);
    if (answered !== undefined) return answered;
    return op === 'snapshot' ? snapshot : true;
  });
  const store = new PageStore();
  store.setSnapshot(snapshot);
  const controller = new PageController({
    platform: createPlatform(native.bridge),
    store,
    prefs,
    sounds: { play: () => {} },
    now: () => 0,
    timers: { setTimeout: () => 0, clearTimeout: () => {} },
  });
  let clock = 10_000;
  const playSound = vi.fn();
  const sendSkinDrop = vi.fn();
  const frame = new FrameController({ store, controller, prefs, playSound, now: () => clock, sendSkinDrop });
  return {
    native,
    store,
    frame,
    playSound,
    sendSkinDrop,
    advance: (ms: number) => void (clock += ms),
  };
}

describe('the Play action', () => {
  const installed = game('a', 'Survival');
  it.each<[string, Snapshot, string, string[]]>([
    ['without a game it opens the create-game sheet', snapshotWith([], null), 'install', []],
    ['while the game runs it opens the stop sheet', withAccount(snapshotWith([installed], 'a', { a: 77 })), 'stop', []],
    [
      'while the game is busy it does nothing',
      withAccount({ ...snapshotWith([installed], 'a'), operation: operation({ gameId: 'a', phase: 'verifying' }) }),
      '',
      [],
    ],
    ['a game not installed is installed', snapshotWith([{ ...installed, installed: false }], 'a'), '', ['install', 'snapshot']],
    ['without an account it opens the accounts sheet', snapshotWith([installed], 'a'), 'accounts', []],
    ['otherwise it launches', withAccount(snapshotWith([installed], 'a')), '', ['launch', 'snapshot']],
    [
      "another game's operation does not hold back the launch",
      withAccount({ ...snapshotWith([installed, game('b')], 'a'), operation: operation({ gameId: 'b', phase: 'downloading' }) }),
      '',
      ['launch', 'snapshot'],
    ],
  ])('%s', async (_case, snapshot, sheet, ops) => {
    const { frame, store, native } = setup(snapshot);
    frame.primaryAction();
    await flush();
    expect(store.get().sheet).toBe(sheet);
    expect(native.ops()).toEqual(ops);
  });

  it('clears the banner, dismisses this game’s crash card, plays "launch" and signals Home before it launches', async () => {
    const { frame, store, native, playSound } = setup(withAccount(snapshotWith([game('a')], 'a')));
    store.update({ banner: 'Minecraft closed unexpectedly.', crashCard: { gameId: 'a', diagnosis: {} }, crashGame: 'a' });
    frame.primaryAction();
    await flush();
    expect(native.calls.map((call) => [call.op, call.args])).toEqual([
      ['dismissCrash', { id: 'a' }],
      ['launch', { id: 'a' }],
      ['snapshot', {}],
    ]);
    expect(store.get()).toMatchObject({ banner: '', crashCard: null, crashGame: null, launchSignal: 1 });
    expect(playSound).toHaveBeenCalledWith('launch');
  });

  it('keeps another game’s crash card', async () => {
    const { frame, store, native } = setup(withAccount(snapshotWith([game('a'), game('b')], 'a')));
    store.update({ crashCard: { gameId: 'b', diagnosis: {} }, crashGame: 'b' });
    frame.primaryAction();
    await flush();
    expect(native.ops()).not.toContain('dismissCrash');
    expect(store.get().crashGame).toBe('b');
  });
});

describe('choosing games by position', () => {
  const games = [game('a'), game('b'), game('c'), game('d')];
  const selected = (native: ReturnType<typeof setup>['native']) =>
    native.calls.filter((call) => call.op === 'selectGame').map((call) => (call.args as { id: string }).id);

  it.each<[string, string, (frame: FrameController) => void, string[]]>([
    ['Ctrl+1 takes the first of the stored list', 'c', (frame) => frame.selectPosition(1), ['a']],
    ['Ctrl+5 with four games does nothing', 'a', (frame) => frame.selectPosition(5), []],
    ['the next game after the last is the first', 'd', (frame) => frame.step(1), ['a']],
    ['the previous game before the first is the last', 'a', (frame) => frame.step(-1), ['d']],
    ['a selection that names no game steps from the first', 'gone', (frame) => frame.step(1), ['b']],
  ])('%s', async (_case, current, act, ids) => {
    const { frame, native } = setup(snapshotWith(games, current));
    act(frame);
    await flush();
    expect(selected(native)).toEqual(ids);
  });
});

describe('a drop onto the window', () => {
  const PNG = '/home/player/skins/steve.png';

  it('refuses anything but one path, and opens nothing', async () => {
    const { frame, store, native } = setup(snapshotWith([game('a')], 'a'));
    for (const paths of [[], ['/a.jar', '/b.jar']]) {
      store.update({ banner: '' });
      await frame.handleDrop(paths);
      expect(store.get()).toMatchObject({ banner: DROP_ONE_MESSAGE, sheet: '', importBusy: false });
    }
    expect(native.ops().filter((op) => op !== 'matchIssue')).toEqual([]);
  });

  it.each<[PageId, string, boolean]>([
    ['skins', PNG, true],
    ['skins', '/home/player/skins/STEVE.PNG', true],
    ['home', PNG, false],
    ['skins', '/home/player/mods/sodium.jar', false],
  ])('on %s, %s goes to the skin studio: %s', async (page, path, toStudio) => {
    const { frame, store, native, sendSkinDrop } = setup(snapshotWith([game('a')], 'a'), (op) =>
      op === 'classifyDrop' ? { kind: 'mod', title: 'x', source: path, targets: [], suggested: null, newGame: null } : undefined,
    );
    store.update({ page });
    await frame.handleDrop([path]);
    expect(sendSkinDrop.mock.calls).toEqual(toStudio ? [[path]] : []);
    expect(native.ops()).toEqual(toStudio ? [] : ['classifyDrop']);
  });

  it.each<[string, unknown, string, unknown]>([
    ['an instance opens the migration hub with it', { kind: 'instance', instance: { name: 'Pack', source: 'prism', path: '/p' } }, 'migrate-hub', { instance: { name: 'Pack', source: 'prism', path: '/p' } }],
    ['content opens the smart-drop sheet with the classification', { kind: 'mod', title: 'Sodium' }, 'smartDrop', { kind: 'mod', title: 'Sodium' }],
    ['a launcher folder is inspected for the selected game', { kind: 'launcher', title: 'Another launcher' }, 'importReview', { token: 't', gameId: 'a' }],
  ])('%s', async (_case, classification, sheet, data) => {
    const { frame, store, native } = setup(snapshotWith([game('a')], 'a'), (op) => {
      if (op === 'classifyDrop') return classification;
      if (op === 'inspectImport') return { token: 't', gameId: 'a' };
      return undefined;
    });
    const dropping = frame.handleDrop(['/home/player/drop']);
    expect(store.get().importBusy).toBe(true);
    await dropping;
    expect(store.get()).toMatchObject({ sheet, sheetData: data, importBusy: false });
    const inspected = native.calls.find((call) => call.op === 'inspectImport');
    expect(inspected?.args ?? null).toEqual(sheet === 'importReview' ? { id: 'a', source: '/home/player/drop' } : null);
  });

  it('refuses a launcher folder without a game and opens the create-game sheet', async () => {
    const { frame, store, native } = setup(snapshotWith([], null), (op) => (op === 'classifyDrop' ? { kind: 'launcher', title: 'x' } : undefined));
    await frame.handleDrop(['/home/player/.other-launcher']);
    expect(store.get()).toMatchObject({ banner: CREATE_GAME_FIRST_MESSAGE, sheet: 'install', importBusy: false });
    expect(native.ops().filter((op) => op !== 'matchIssue')).toEqual(['classifyDrop']);
  });

  it('reports a failed classification and clears import busy', async () => {
    const { frame, store } = setup(snapshotWith([game('a')], 'a'), (op) => {
      if (op === 'classifyDrop') throw 'The dropped item no longer exists.';
      return undefined;
    });
    await frame.handleDrop(['/gone']);
    expect(store.get()).toMatchObject({ banner: 'The dropped item no longer exists.', sheet: '', importBusy: false });
  });
});

describe('a review for a chosen or a new game', () => {
  const SOURCE = '/home/player/pack.mrpack';
  const REVIEW = { token: 't', gameId: 'b' };
  const withoutHints = (ops: string[]) => ops.filter((op) => op !== 'matchIssue');

  it.each([
    ['another game is selected first', 'b', ['selectGame', 'snapshot', 'inspectImport']],
    ['the selected game is reviewed at once', 'a', ['snapshot', 'inspectImport']],
  ])('%s', async (_case, id, ops) => {
    const { frame, store, native } = setup(snapshotWith([game('a'), game('b')], 'a'), (op) => (op === 'inspectImport' ? REVIEW : undefined));
    await frame.reviewInto(id, SOURCE);
    expect(withoutHints(native.ops())).toEqual(ops);
    expect(native.calls.find((call) => call.op === 'inspectImport')?.args).toEqual({ id, source: SOURCE });
    expect(store.get()).toMatchObject({ sheet: 'importReview', sheetData: REVIEW, importBusy: false });
  });

  it('reviews nothing when the selection fails, and says why', async () => {
    const { frame, store, native } = setup(snapshotWith([game('a'), game('b')], 'a'), (op) => {
      if (op === 'selectGame') throw 'Game no longer exists.';
      return undefined;
    });
    store.update({ sheet: 'smartDrop' });
    await frame.reviewInto('b', SOURCE);
    expect(withoutHints(native.ops())).toEqual(['selectGame']);
    expect(store.get()).toMatchObject({ banner: 'Game no longer exists.', sheet: 'smartDrop', importBusy: false });
  });

  it.each([
    [16_384, 4096],
    [6144, 3072],
    [3000, 1024],
  ])('creates the proposed game with %s MB of memory as %s MB, then reviews the pack for it', async (ramMB, memory) => {
    const snapshot = { ...snapshotWith([game('a')], 'a'), ramMB };
    const { frame, store, native } = setup(snapshot, (op) => {
      if (op === 'createGame') return game('new');
      if (op === 'inspectImport') return REVIEW;
      return undefined;
    });
    await frame.createThenReview({ name: 'Pack', version: '1.20.1', loader: '0.16.9' }, SOURCE);
    expect(withoutHints(native.ops())).toEqual(['createGame', 'snapshot', 'inspectImport']);
    expect(native.calls.map((call) => call.args).filter((_args, index) => native.calls[index]?.op !== 'snapshot')).toEqual([
      { name: 'Pack', version: '1.20.1', loader: '0.16.9', memory },
      { id: 'new', source: SOURCE },
    ]);
    expect(store.get().sheet).toBe('importReview');
  });

  it('keeps the inspecting flag until the last of two overlapping inspections ends', async () => {
    const replies = [deferred(), deferred()];
    let next = 0;
    const { frame, store } = setup(snapshotWith([game('a')], 'a'), (op) => (op === 'inspectImport' ? replies[next++]?.promise : undefined));
    const first = frame.reviewInto('a', '/one.jar');
    const second = frame.reviewInto('a', '/two.jar');
    await flush();
    replies[0]?.resolve(REVIEW);
    await first;
    expect(store.get().importBusy).toBe(true);
    replies[1]?.resolve(REVIEW);
    await second;
    expect(store.get().importBusy).toBe(false);
  });

  it('inspects a Modrinth link for the selected game', async () => {
    const { frame, store, native } = setup(snapshotWith([game('a')], 'a'), (op) => (op === 'modrinth' ? REVIEW : undefined));
    await frame.inspectLink('https://modrinth.com/mod/sodium');
    expect(native.calls.find((call) => call.op === 'modrinth')?.args).toEqual({ id: 'a', url: 'https://modrinth.com/mod/sodium' });
    expect(store.get()).toMatchObject({ sheet: 'importReview', sheetData: REVIEW, importBusy: false });
  });
});

describe('the count of other launchers’ games', () => {
  const scans = (native: ReturnType<typeof setup>['native']) => native.ops().filter((op) => op === 'migrationScan').length;

  it('scans while the library is empty, and again each time it becomes empty', async () => {
    const { frame, store, native } = setup(snapshotWith([], null), (op) => (op === 'migrationScan' ? { instances: [{ path: '/a' }, { path: '/b' }, { path: '/c' }] } : undefined));
    const stop = frame.start();
    await flush();
    expect(scans(native)).toBe(1);
    expect(store.get().migrationCount).toBe(3);
    store.setSnapshot(snapshotWith([game('a')], 'a'));
    store.setSnapshot(snapshotWith([game('a'), game('b')], 'a'));
    expect(scans(native)).toBe(1);
    store.setSnapshot(snapshotWith([], null));
    await flush();
    expect(scans(native)).toBe(2);
    stop();
  });

  it('does not scan for a library with games, and ignores a failed scan', async () => {
    const withGames = setup(snapshotWith([game('a')], 'a'));
    withGames.frame.start();
    await flush();
    expect(scans(withGames.native)).toBe(0);

    const failing = setup(snapshotWith([], null), (op) => {
      if (op === 'migrationScan') throw 'Scan failed.';
      return undefined;
    });
    failing.frame.start();
    await flush();
    expect(failing.store.get()).toMatchObject({ migrationCount: 0, banner: '' });
  });
});

describe('navigation', () => {
  it('remembers each page’s scroll offset, but not while a page settles after a change', () => {
    const { frame, advance } = setup(snapshotWith([], null));
    frame.navigate('library');
    frame.rememberScroll('library', 120);
    expect(frame.scrollOf('library')).toBe(0);
    advance(SCROLL_SETTLE_MS);
    frame.rememberScroll('library', 340);
    frame.navigate('home');
    frame.rememberScroll('home', 900);
    expect([frame.scrollOf('library'), frame.scrollOf('home'), frame.scrollOf('servers')]).toEqual([340, 0, 0]);
  });

  it('takes the offset as a page is left, so a scroll whose event has not come yet is kept, but not while the page settles', () => {
    const { frame, advance } = setup(snapshotWith([], null));
    let offset = 0;
    frame.attachView({ changePage: (_from, _to, show) => show(), scrollOffset: () => offset });
    frame.navigate('settings');
    advance(SCROLL_SETTLE_MS);
    offset = 180;
    frame.navigate('home');
    expect(frame.scrollOf('settings')).toBe(180);
    offset = 40;
    frame.navigate('settings');
    expect(frame.scrollOf('home')).toBe(0);
  });

  it('keeps the pages visited so far, each once', () => {
    const { frame, store } = setup(snapshotWith([], null));
    for (const page of ['servers', 'support', 'servers', 'support'] as const) frame.navigate(page);
    expect(store.get()).toMatchObject({ page: 'support', visited: ['home', 'servers', 'support'] });
  });

  it('closes the sheet for the page shortcuts, but not for the create-game one', () => {
    const { frame, store } = setup(snapshotWith([], null));
    store.update({ sheet: 'report' });
    frame.runShortcut({ kind: 'navigate', page: 'settings' });
    expect(store.get()).toMatchObject({ page: 'settings', sheet: '' });
    frame.runShortcut({ kind: 'createGame' });
    frame.runShortcut({ kind: 'palette' });
    expect(store.get()).toMatchObject({ sheet: 'palette', paletteQuery: '' });
  });
});

describe('the first-run tour', () => {
  it.each<[string, Record<string, string>, string[], boolean]>([
    ['opens on a fresh profile', {}, [], true],
    ['stays closed once finished', { tolm_tour_done: '1' }, [], false],
    ['opens for any other stored value', { tolm_tour_done: 'yes' }, [], true],
    ['stays closed when its key cannot be read', {}, ['tolm_tour_done'], false],
  ])('%s', (_case, stored, unreadable, open) => {
    const { frame, store } = setup(snapshotWith([], null), undefined, memoryPrefs(stored, unreadable));
    frame.start();
    expect(store.get().tourOpen).toBe(open);
  });

  it('shows the step’s page, stays within its nine steps and stores "1" when finished', () => {
    const prefs = memoryPrefs();
    const { frame, store } = setup(snapshotWith([], null), undefined, prefs);
    frame.navigate('servers');
    store.update({ tourOpen: true });
    frame.tourTo(3);
    expect(store.get()).toMatchObject({ page: 'home', tourStep: 3 });
    frame.tourTo(12);
    expect(store.get().tourStep).toBe(9);
    frame.finishTour();
    expect(store.get()).toMatchObject({ tourOpen: false, tourStep: 1 });
    expect(prefs.values.get('tolm_tour_done')).toBe('1');
  });

  it('reaches a step’s page while an earlier page change is still running', () => {
    const { frame, store } = setup(snapshotWith([], null));
    const pending: Array<() => void> = [];
    frame.attachView({ changePage: (_from, _to, show) => pending.push(show), scrollOffset: () => 0 });
    frame.navigate('servers');
    frame.tourTo(3);
    for (const show of pending) show();
    expect(store.get().page).toBe('home');
  });
});

describe('the join handler', () => {
  const installed = game('a', 'Survival');
  const other = game('b', 'Creative');
  it.each<[string, Snapshot, string, unknown[], string, string]>([
    [
      'starts the game into the server',
      withAccount(snapshotWith([installed], 'a')),
      'a',
      [['launch', { id: 'a', server: 'mc.example:25570' }], ['snapshot', {}]],
      'Starting Survival and joining Example…',
      '',
    ],
    [
      'selects another game first',
      withAccount(snapshotWith([installed, other], 'a')),
      'b',
      [['selectGame', { id: 'b' }], ['snapshot', {}], ['launch', { id: 'b', server: 'mc.example:25570' }], ['snapshot', {}]],
      'Starting Creative and joining Example…',
      '',
    ],
    [
      'installs a game that is not installed and stops',
      withAccount(snapshotWith([{ ...installed, installed: false }], 'a')),
      'a',
      [['install', { id: 'a' }], ['snapshot', {}]],
      "Installing Survival first. Press Join again when it's ready.",
      '',
    ],
    ['asks for an account', snapshotWith([installed], 'a'), 'a', [], '', 'accounts'],
    [
      'tells that a running game joins from its own menu',
      withAccount(snapshotWith([installed], 'a', { a: 42 })),
      'a',
      [],
      'Survival is already running. Use Multiplayer in the game to join Example.',
      '',
    ],
    ['does nothing while busy', withAccount({ ...snapshotWith([installed], 'a'), operation: operation({ gameId: 'a', phase: 'downloading' }) }), 'a', [], '', ''],
    ['does nothing for a game that is gone', withAccount(snapshotWith([installed], 'a')), 'zz', [], '', ''],
  ])('%s', async (_case, snapshot, id, calls, toast, sheet) => {
    const { native, store, frame, playSound } = setup(snapshot);
    await frame.joinServer(id, 'mc.example:25570', 'Example');
    await flush();
    expect(native.calls.map((call) => [call.op, call.args])).toEqual(calls);
    expect(store.get().toast).toBe(toast);
    expect(store.get().sheet).toBe(sheet);
    expect(playSound.mock.calls.some(([name]) => name === 'launch')).toBe(toast.startsWith('Starting'));
  });
});
