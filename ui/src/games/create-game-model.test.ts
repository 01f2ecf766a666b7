import { describe, expect, it } from 'vitest';
import type { LoaderBuild, PlanReply, VersionRow } from './create-game';
import { chosenLoader, createGameReducer, initialCreateGame, shownName, typeCards, type CreateGameAction, type CreateGameState } from './create-game-model';

const ROWS: VersionRow[] = [
  { id: '1.21.4', type: 'release', fabric: true, quilt: true },
  { id: '1.20.1', type: 'release', fabric: true, quilt: false },
];
const FABRIC: LoaderBuild[] = [
  { version: '0.17.0-beta.1', stable: false },
  { version: '0.16.9', stable: true },
];
const QUILT: LoaderBuild[] = [{ version: '0.29.1', stable: true }];
const PLAN: PlanReply = { bytes: 450, disk: 1200, free: 9000, java: 21, files: 812 };

const run = (state: CreateGameState, ...actions: CreateGameAction[]) => actions.reduce(createGameReducer, state);

/** A sheet whose catalog chose 1.21.4 and whose loader lists both arrived. */
function ready(type: 'vanilla' | 'fabric' | 'quilt' = 'vanilla') {
  return run(
    initialCreateGame(type, 4096, false),
    { type: 'catalog', rows: ROWS, version: '1.21.4' },
    { type: 'builds', loader: 'fabric', builds: FABRIC, failed: false },
    { type: 'builds', loader: 'quilt', builds: QUILT, failed: false },
  );
}

describe('the chosen version', () => {
  it('drops the builds, their checks, the picked build and the plan read for the one before', () => {
    const reviewed = run(ready(), { type: 'gameType', value: 'fabric' }, { type: 'show', change: { build: '0.17.0-beta.1' } }, { type: 'reviewed', plan: PLAN });
    const other = run(reviewed, { type: 'builds', loader: 'quilt', builds: [], failed: true }, { type: 'choose', version: '1.20.1' });
    expect(other).toMatchObject({ version: '1.20.1', build: '', plan: null, builds: { fabric: [], quilt: [] }, unchecked: { fabric: false, quilt: false } });
    // The same version again (a row focused anew) keeps all of it.
    expect(createGameReducer(reviewed, { type: 'choose', version: '1.21.4' })).toBe(reviewed);
  });

  it('comes with the catalog, which ends the loading', () => {
    const asked = run(initialCreateGame('vanilla', 4096, false), { type: 'catalogFailed', message: 'No internet connection.' }, { type: 'catalogAsked' });
    expect(asked).toMatchObject({ loading: true, error: '' });
    expect(run(asked, { type: 'catalog', rows: ROWS, version: '1.20.1' })).toMatchObject({ loading: false, rows: ROWS, version: '1.20.1' });
    expect(run(asked, { type: 'catalogFailed', message: 'No internet connection.' })).toMatchObject({ loading: false, error: 'No internet connection.', version: '' });
  });
});

describe('the game type and its build', () => {
  it('preselects the newest stable build for the type chosen, and sends the build picked after', () => {
    const fabric = run(ready(), { type: 'gameType', value: 'fabric' });
    expect(fabric.build).toBe('0.16.9');
    expect(chosenLoader(fabric)).toBe('fabric:0.16.9');
    expect(chosenLoader(run(fabric, { type: 'show', change: { build: '0.17.0-beta.1' } }))).toBe('fabric:0.17.0-beta.1');
    expect(chosenLoader(run(fabric, { type: 'gameType', value: 'vanilla' }))).toBeNull();
  });

  it('sends the preferred build for a type the sheet opened with', () => {
    expect(chosenLoader(ready('quilt'))).toBe('quilt:0.29.1');
  });

  it.each<[string, 'fabric' | 'quilt', boolean, string]>([
    ['an empty list of the chosen loader makes the game Vanilla', 'fabric', false, 'vanilla'],
    ['a list that could not be read does too', 'fabric', true, 'vanilla'],
    ['an empty list of the other loader keeps the type', 'quilt', false, 'fabric'],
  ])('%s', (_case, loader, failed, type) => {
    const opened = run(initialCreateGame('fabric', 4096, false), { type: 'catalog', rows: ROWS, version: '1.21.4' });
    expect(run(opened, { type: 'builds', loader, builds: [], failed }).type).toBe(type);
  });

  it('offers a loader card only once its list has builds, and marks one that could not be checked', () => {
    const opened = run(initialCreateGame('vanilla', 4096, false), { type: 'catalog', rows: ROWS, version: '1.21.4' });
    expect(typeCards(opened).map((card) => [card.value, card.unavailable, card.failed])).toEqual([
      ['vanilla', false, false],
      ['fabric', true, false],
      ['quilt', true, false],
    ]);
    const answered = run(opened, { type: 'builds', loader: 'fabric', builds: FABRIC, failed: false }, { type: 'builds', loader: 'quilt', builds: [], failed: true });
    expect(typeCards(answered).map((card) => [card.value, card.unavailable, card.failed])).toEqual([
      ['vanilla', false, false],
      ['fabric', false, false],
      ['quilt', true, true],
    ]);
  });
});

describe('the name and the list view', () => {
  it('follows the type and the version until typed, and keeps what was typed, even nothing', () => {
    expect(shownName(initialCreateGame('vanilla', 4096, false))).toBe('');
    const fabric = run(ready(), { type: 'gameType', value: 'fabric' });
    expect(shownName(fabric)).toBe('Fabric 1.21.4');
    expect(shownName(run(fabric, { type: 'name', name: 'My world' }, { type: 'choose', version: '1.20.1' }))).toBe('My world');
    expect(shownName(run(fabric, { type: 'name', name: '' }))).toBe('');
  });

  it('shows snapshots with the snapshot filter, and leaves the switch as it was for the others', () => {
    expect(run(ready(), { type: 'filter', filter: 'snapshot' })).toMatchObject({ filter: 'snapshot', showSnapshots: true });
    expect(run(ready(), { type: 'filter', filter: 'fabric' })).toMatchObject({ filter: 'fabric', showSnapshots: false });
    expect(run(initialCreateGame('vanilla', 4096, true), { type: 'filter', filter: 'release' }).showSnapshots).toBe(true);
  });
});

describe('the steps', () => {
  it.each<[string, CreateGameAction[], Partial<CreateGameState>]>([
    ['a review under way clears the last failure', [{ type: 'reviewFailed', message: 'Version not found.' }, { type: 'reviewAsked' }], { busy: true, error: '', step: 0 }],
    ['a reviewed plan moves on to the review', [{ type: 'reviewAsked' }, { type: 'reviewed', plan: PLAN }], { busy: false, plan: PLAN, step: 1 }],
    ['a failed review stays on the choice with its message', [{ type: 'reviewAsked' }, { type: 'reviewFailed', message: 'Version not found.' }], { busy: false, error: 'Version not found.', step: 0 }],
    ['the creation shows the install step', [{ type: 'reviewed', plan: PLAN }, { type: 'creating' }], { busy: true, step: 2 }],
    ['a failed creation goes back to the review', [{ type: 'reviewed', plan: PLAN }, { type: 'creating' }, { type: 'createFailed' }], { busy: false, plan: PLAN, step: 1 }],
    ['back leads to the choice, the plan kept', [{ type: 'reviewed', plan: PLAN }, { type: 'back' }], { plan: PLAN, step: 0 }],
  ])('%s', (_case, actions, expected) => {
    expect(run(ready(), ...actions)).toMatchObject(expected);
  });
});
