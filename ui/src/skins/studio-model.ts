/**
 * The skin studio's state and how it changes, apart from drawing it and asking the native side:
 * the look and the saved one it is compared with, the cape choice and the capes the account owns,
 * the skin last applied to the account, the busy label, the status line, the open confirmation,
 * the search text and the viewer's settings.
 */
import { choiceAfterAccountChange, INITIAL_LOOK, type CapeChoice, type Look, type Variant, type Wardrobe, type WardrobeCape } from './skin-model';
import type { Facing, ViewerSettings } from './StudioViewer';

export const IDLE_STATUS = 'Changes stay in this preview until you save them in TOLM or apply them to your account.';
export const SAVED_STATUS = 'Saved in TOLM. Your games show it as a local pack that only you see; your Minecraft account is unchanged.';
export const UPDATED_STATUS = 'Minecraft appearance updated. Rejoin your game to see the change.';
export const WARDROBE_STATUS = 'Official wardrobe loaded.';

export type Confirm = 'skin' | 'cape' | null;

export interface StudioState {
  look: Look;
  /** The look as last saved in TOLM: the look differs from it until it is saved. */
  baseline: Look;
  cape: CapeChoice;
  owned: WardrobeCape[];
  /** The skin last applied to the Microsoft account from here; null for none. */
  applied: string | null;
  /** What runs now, as the status line names it; null while nothing does. */
  busy: string | null;
  status: string;
  confirm: Confirm;
  search: string;
  viewer: ViewerSettings;
  /** The player has chosen a look, which the saved look answering late no longer replaces. */
  changed: boolean;
}

/** The members a control sets as they are. */
export type StudioShown = Partial<Pick<StudioState, 'cape' | 'confirm' | 'search' | 'busy'>>;

export type StudioAction =
  | { type: 'show'; change: StudioShown }
  /** The saved look and cape, as `skinStudio` answered them. */
  | { type: 'opened'; look: Look; cape: CapeChoice }
  /** A look to preview: from a file, a player's name or a built-in one; `status` replaces the line when given. */
  | { type: 'look'; look: Look; status?: string }
  | { type: 'variant'; variant: Variant }
  | { type: 'reset' }
  | { type: 'saved'; look: Look }
  /** The account's wardrobe; `name` names the account's own skin. */
  | { type: 'wardrobe'; wardrobe: Wardrobe; name: string }
  | { type: 'skinApplied'; skin: string }
  | { type: 'updated' }
  | { type: 'accountChanged' }
  | { type: 'view'; change: Partial<Omit<ViewerSettings, 'facing' | 'cameraSerial'>> }
  | { type: 'face'; facing: Facing }
  | { type: 'resetView' };

export const INITIAL_STUDIO: StudioState = {
  look: INITIAL_LOOK,
  baseline: INITIAL_LOOK,
  cape: 'tolm',
  owned: [],
  applied: null,
  busy: null,
  status: IDLE_STATUS,
  confirm: null,
  search: '',
  viewer: { animate: false, turn: false, motion: 'idle', facing: 'front', cameraSerial: 0 },
  changed: false,
};

const previewing = (state: StudioState, look: Look): StudioState => ({ ...state, look, changed: true });

/** Points the camera anew, even at the side it already faces. */
const aim = (viewer: ViewerSettings, change: Partial<ViewerSettings>): ViewerSettings => ({ ...viewer, ...change, cameraSerial: viewer.cameraSerial + 1 });

export function studioReducer(state: StudioState, action: StudioAction): StudioState {
  switch (action.type) {
    case 'show':
      return { ...state, ...action.change };
    case 'opened':
      if (state.changed) return state;
      return { ...state, look: action.look, baseline: action.look, cape: action.cape };
    case 'look':
      return { ...previewing(state, action.look), status: action.status ?? state.status };
    case 'variant':
      return previewing(state, { ...state.look, variant: action.variant });
    case 'reset':
      return previewing(state, state.baseline);
    case 'saved':
      return { ...state, baseline: action.look, status: SAVED_STATUS };
    case 'wardrobe': {
      const { capes, skin, variant } = action.wardrobe;
      const next = skin ? previewing(state, { skin, variant, name: action.name }) : state;
      const cape = capes.find((item) => item.active && item.id !== null)?.id ?? 'none';
      return { ...next, owned: capes, cape, status: WARDROBE_STATUS };
    }
    case 'skinApplied':
      return { ...state, applied: action.skin };
    case 'updated':
      return { ...state, confirm: null, status: UPDATED_STATUS };
    case 'accountChanged':
      // Another account owns other capes: only the studio's own cape stays chosen.
      return { ...state, owned: [], confirm: null, cape: choiceAfterAccountChange(state.cape) };
    case 'view':
      return { ...state, viewer: { ...state.viewer, ...action.change } };
    case 'face':
      return { ...state, viewer: aim(state.viewer, { facing: action.facing }) };
    case 'resetView':
      return { ...state, viewer: aim(state.viewer, { turn: false, facing: 'front' }) };
  }
}
