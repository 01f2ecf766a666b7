import { describe, expect, it } from 'vitest';
import { PageController } from '../page/controller';
import { createPlatform } from '../platform/platform';
import { PageStore, type PageState } from '../state/store';
import { fakeBridge, game, memoryPrefs, snapshotWith } from '../testing/fakes';
import { FrameController } from './frame-controller';
import { PLACE_KEY } from './place-memory';

/** A page started over one session storage: the first page of a window, or the one the shell loads after a crash. */
function startPage(session: ReturnType<typeof memoryPrefs>, reloadedAfterCrash: boolean) {
  const snapshot = snapshotWith([game('a')], 'a');
  const native = fakeBridge((op) => (op === 'snapshot' ? snapshot : op === 'migrationScan' ? [] : null));
  const store = new PageStore();
  store.setSnapshot(snapshot);
  const prefs = memoryPrefs({ tolm_tour_done: '1' });
  const controller = new PageController({
    platform: createPlatform({ ...native.bridge, reloadedAfterCrash }),
    store,
    prefs,
    sounds: { play: () => {} },
    now: () => 0,
    timers: { setTimeout: () => 0, clearTimeout: () => {} },
  });
  const frame = new FrameController({ store, controller, prefs, playSound: () => {}, now: () => 0, sendSkinDrop: () => {}, session });
  const stop = frame.start();
  return { store, frame, stop };
}

type Place = Pick<PageState, 'page' | 'sheet' | 'sheetData' | 'settingsSection' | 'detailsTab'>;

const HOME: Place = { page: 'home', sheet: '', sheetData: null, settingsSection: 'general', detailsTab: 'overview' };

describe('the place a page comes back to after a crash', () => {
  it.each<[string, Partial<Place>, Place]>([
    ['a page and its section', { page: 'settings', settingsSection: 'updates' }, { ...HOME, page: 'settings', settingsSection: 'updates' }],
    ['a sheet over a page', { page: 'support', sheet: 'report' }, { ...HOME, page: 'support', sheet: 'report' }],
    ['the drawer on its tab', { page: 'library', sheet: 'details', detailsTab: 'logs' }, { ...HOME, page: 'library', sheet: 'details', detailsTab: 'logs' }],
    ['a sheet opened with what it shows: its page alone', { page: 'discover', sheet: 'smartDrop', sheetData: { kind: 'mod' } }, { ...HOME, page: 'discover' }],
    ['a question to ask afresh: its page alone', { page: 'settings', sheet: 'delete' }, { ...HOME, page: 'settings' }],
  ])('%s', (_case, left, back) => {
    const session = memoryPrefs();
    const before = startPage(session, false);
    before.store.update(left);
    before.stop();
    const after = startPage(session, true);
    const { page, sheet, sheetData, settingsSection, detailsTab } = after.store.get();
    expect({ page, sheet, sheetData, settingsSection, detailsTab }).toEqual(back);
  });

  it('comes back once: a crash right after coming back starts on Home, one after a move comes back to the new place', () => {
    const session = memoryPrefs();
    const first = startPage(session, false);
    first.store.update({ page: 'support', sheet: 'report' });
    first.stop();
    const back = startPage(session, true);
    expect(back.store.get()).toMatchObject({ page: 'support', sheet: 'report' });
    back.stop();
    const again = startPage(session, true);
    expect(again.store.get()).toMatchObject({ page: 'home', sheet: '' });
    again.store.update({ page: 'settings', settingsSection: 'updates' });
    again.stop();
    expect(startPage(session, true).store.get()).toMatchObject({ page: 'settings', sheet: '', settingsSection: 'updates' });
  });

  it.each<[string, boolean, Record<string, string>]>([
    ['a start that follows no crash', false, { [PLACE_KEY]: JSON.stringify({ page: 'settings', sheet: 'report', settingsSection: 'updates', detailsTab: 'logs' }) }],
    ['a kept place that cannot be read', true, { tolm_place: '{"page":' }],
    ['a kept place of another shape', true, { [PLACE_KEY]: JSON.stringify({ page: 7 }) }],
    ['nothing kept', true, {}],
  ])('starts on Home after %s', (_case, crashed, kept) => {
    const { store } = startPage(memoryPrefs(kept), crashed);
    expect(store.get()).toMatchObject({ page: 'home', sheet: '', settingsSection: 'general' });
  });
});
