import { describe, expect, it } from 'vitest';
import { BUILT_IN_LOOKS, INITIAL_LOOK, isDirty, type Look, type WardrobeCape } from './skin-model';
import { INITIAL_STUDIO, studioReducer, type StudioAction, type StudioState } from './studio-model';

const SAVED: Look = { skin: 'data:image/png;base64,c2F2ZWQ=', variant: 'slim', name: 'Saved look' };
const DROPPED: Look = { skin: 'data:image/png;base64,ZHJvcA==', variant: 'classic', name: 'drop.png' };
const ALEX = BUILT_IN_LOOKS[2] as Look;
const cape = (id: string | null, active: boolean): WardrobeCape => ({ id, active, name: id, texture: 'data:image/png;base64,Y2FwZQ==' });

const run = (state: StudioState, ...actions: StudioAction[]) => actions.reduce(studioReducer, state);

describe('the look', () => {
  it('opens with the saved look and cape as the baseline', () => {
    const opened = run(INITIAL_STUDIO, { type: 'opened', look: SAVED, cape: 'none' });
    expect(opened).toMatchObject({ look: SAVED, baseline: SAVED, cape: 'none' });
    expect(isDirty(opened.look, opened.baseline)).toBe(false);
  });

  it('keeps a look chosen before the saved one answers, which stays unsaved', () => {
    const dropped = run(INITIAL_STUDIO, { type: 'look', look: DROPPED, status: 'Previewing drop.png. Nothing is saved yet.' });
    const late = run(dropped, { type: 'opened', look: SAVED, cape: 'none' });
    expect(late).toMatchObject({ look: DROPPED, baseline: INITIAL_LOOK, cape: 'tolm', status: 'Previewing drop.png. Nothing is saved yet.' });
    expect(isDirty(late.look, late.baseline)).toBe(true);
  });

  it.each<[string, StudioAction[], Look]>([
    ['a built-in look replaces it', [{ type: 'look', look: ALEX }], ALEX],
    ['the arm style changes only the arms', [{ type: 'variant', variant: 'classic' }], { ...SAVED, variant: 'classic' }],
    ['Reset goes back to the saved look', [{ type: 'look', look: DROPPED }, { type: 'reset' }], SAVED],
  ])('%s, keeping the status line', (_case, actions, look) => {
    const after = run(INITIAL_STUDIO, { type: 'opened', look: SAVED, cape: 'none' }, ...actions);
    expect(after.look).toEqual(look);
    expect(after.status).toBe('Changes stay in this preview until you save them in TOLM or apply them to your account.');
  });

  it('saves the look it was given as the baseline, even when the look changed meanwhile', () => {
    const saved = run(INITIAL_STUDIO, { type: 'look', look: DROPPED }, { type: 'look', look: ALEX }, { type: 'saved', look: DROPPED });
    expect(saved).toMatchObject({ look: ALEX, baseline: DROPPED });
    expect(saved.status).toBe('Saved in TOLM. Your games show it as a local pack that only you see; your Minecraft account is unchanged.');
  });
});

describe('the wardrobe and the account', () => {
  it("takes the account's skin in its name, its capes and the one it wears", () => {
    const skin = 'data:image/png;base64,d2Vhcg==';
    const loaded = run(INITIAL_STUDIO, {
      type: 'wardrobe',
      wardrobe: { capes: [cape('migrator', false), cape('vanilla', true)], skin, variant: 'slim' },
      name: 'Alex',
    });
    expect(loaded).toMatchObject({ look: { skin, variant: 'slim', name: 'Alex' }, cape: 'vanilla', status: 'Official wardrobe loaded.' });
    expect(loaded.owned.map((item) => item.id)).toEqual(['migrator', 'vanilla']);
  });

  it('keeps the look and wears no cape when the wardrobe has no skin and no cape worn', () => {
    const loaded = run(INITIAL_STUDIO, { type: 'wardrobe', wardrobe: { capes: [cape(null, true)], skin: null, variant: 'classic' }, name: 'Alex' });
    expect(loaded).toMatchObject({ look: INITIAL_LOOK, cape: 'none', changed: false });
  });

  it.each<[string, string, string]>([
    ['an owned cape', 'vanilla', 'none'],
    ["the studio's own cape", 'tolm', 'tolm'],
  ])("another account drops %s, the owned capes and the open confirmation", (_case, chosen, after) => {
    const state = run(INITIAL_STUDIO, { type: 'wardrobe', wardrobe: { capes: [cape('vanilla', true)], skin: null, variant: 'classic' }, name: 'Alex' }, { type: 'show', change: { cape: chosen, confirm: 'cape' } });
    expect(run(state, { type: 'accountChanged' })).toMatchObject({ cape: after, owned: [], confirm: null });
  });

  it('closes the confirmation once Minecraft is updated, remembering the skin applied', () => {
    const updated = run(INITIAL_STUDIO, { type: 'show', change: { confirm: 'skin' } }, { type: 'skinApplied', skin: ALEX.skin }, { type: 'updated' });
    expect(updated).toMatchObject({ confirm: null, applied: ALEX.skin, status: 'Minecraft appearance updated. Rejoin your game to see the change.' });
  });
});

describe('the viewer', () => {
  it('moves the camera on every Front, Back or Reset, even to the side it faces', () => {
    const turned = run(INITIAL_STUDIO, { type: 'view', change: { turn: true, motion: 'walk' } }, { type: 'face', facing: 'back' }, { type: 'face', facing: 'back' });
    expect(turned.viewer).toEqual({ animate: false, turn: true, motion: 'walk', facing: 'back', cameraSerial: 2 });
    expect(run(turned, { type: 'resetView' }).viewer).toEqual({ animate: false, turn: false, motion: 'walk', facing: 'front', cameraSerial: 3 });
  });
});
