/**
 * The create-game sheet's state and how it changes, apart from drawing it and asking the native
 * side: the catalog and the chosen version, the version list's view, both loaders' builds for the
 * chosen version, the game type and its build, the name, the memory, the review's plan and the
 * step. Choosing another version drops everything read for the one before.
 */
import { defaultGameName, loaderArgument, preferredBuild, type GameType, type LoaderBuild, type PlanReply, type VersionFilter, type VersionRow } from './create-game';

export type LoaderKind = Exclude<GameType, 'vanilla'>;
export type PerLoader<T> = Record<LoaderKind, T>;
export type CreateStep = 0 | 1 | 2;

export interface CreateGameState {
  rows: VersionRow[];
  /** The catalog is being read. */
  loading: boolean;
  version: string;
  search: string;
  filter: VersionFilter;
  showSnapshots: boolean;
  /** The name the player typed; null while the name follows the type and the version. */
  name: string | null;
  /** Each loader's builds for the chosen version, newest first. */
  builds: PerLoader<LoaderBuild[]>;
  /** The loaders whose build list for the chosen version could not be read. */
  unchecked: PerLoader<boolean>;
  type: GameType;
  /** The build the player picked; "" for the preferred one. */
  build: string;
  memory: number;
  plan: PlanReply | null;
  /** A review or the creation is under way. */
  busy: boolean;
  step: CreateStep;
  /** The catalog's or the review's failure; "" for none. */
  error: string;
}

/** The members a control sets as they are. */
export type CreateGameShown = Partial<Pick<CreateGameState, 'search' | 'showSnapshots' | 'build' | 'memory'>>;

export type CreateGameAction =
  | { type: 'show'; change: CreateGameShown }
  | { type: 'catalogAsked' }
  | { type: 'catalog'; rows: VersionRow[]; version: string }
  | { type: 'catalogFailed'; message: string }
  | { type: 'choose'; version: string }
  | { type: 'builds'; loader: LoaderKind; builds: LoaderBuild[]; failed: boolean }
  | { type: 'gameType'; value: GameType }
  | { type: 'filter'; filter: VersionFilter }
  | { type: 'name'; name: string }
  | { type: 'reviewAsked' }
  | { type: 'reviewed'; plan: PlanReply }
  | { type: 'reviewFailed'; message: string }
  | { type: 'creating' }
  | { type: 'createFailed' }
  | { type: 'back' };

const NO_BUILDS: PerLoader<LoaderBuild[]> = { fabric: [], quilt: [] };
const ALL_CHECKED: PerLoader<boolean> = { fabric: false, quilt: false };

export function initialCreateGame(type: GameType, memory: number, showSnapshots: boolean): CreateGameState {
  return {
    rows: [],
    loading: true,
    version: '',
    search: '',
    filter: 'all',
    showSnapshots,
    name: null,
    builds: NO_BUILDS,
    unchecked: ALL_CHECKED,
    type,
    build: '',
    memory,
    plan: null,
    busy: false,
    step: 0,
    error: '',
  };
}

function choose(state: CreateGameState, version: string): CreateGameState {
  if (version === state.version) return state;
  return { ...state, version, plan: null, build: '', builds: NO_BUILDS, unchecked: ALL_CHECKED };
}

export function createGameReducer(state: CreateGameState, action: CreateGameAction): CreateGameState {
  switch (action.type) {
    case 'show':
      return { ...state, ...action.change };
    case 'catalogAsked':
      return { ...state, loading: true, error: '' };
    case 'catalog':
      return choose({ ...state, rows: action.rows, loading: false }, action.version);
    case 'catalogFailed':
      return { ...state, loading: false, error: action.message };
    case 'choose':
      return choose(state, action.version);
    case 'builds': {
      const { loader, builds, failed } = action;
      // A loader without builds for the version is not offered, so a game of that type becomes Vanilla.
      const type = builds.length === 0 && state.type === loader ? 'vanilla' : state.type;
      return { ...state, builds: { ...state.builds, [loader]: builds }, unchecked: { ...state.unchecked, [loader]: failed }, type };
    }
    case 'gameType':
      return { ...state, type: action.value, build: preferredBuild(buildsOf(state, action.value)) };
    case 'filter':
      return { ...state, filter: action.filter, showSnapshots: action.filter === 'snapshot' || state.showSnapshots };
    case 'name':
      return { ...state, name: action.name };
    case 'reviewAsked':
      return { ...state, busy: true, error: '' };
    case 'reviewed':
      return { ...state, busy: false, plan: action.plan, step: 1 };
    case 'reviewFailed':
      return { ...state, busy: false, error: action.message };
    case 'creating':
      return { ...state, busy: true, step: 2 };
    case 'createFailed':
      return { ...state, busy: false, step: 1 };
    case 'back':
      return { ...state, step: 0 };
  }
}

function buildsOf(state: CreateGameState, type: GameType): LoaderBuild[] {
  return type === 'vanilla' ? [] : state.builds[type];
}

/** The builds of the chosen type; none for Vanilla. */
export function typeBuilds(state: CreateGameState): LoaderBuild[] {
  return buildsOf(state, state.type);
}

/** The loader text `plan` and `createGame` receive. */
export function chosenLoader(state: CreateGameState): string | null {
  return loaderArgument(state.type, state.build, typeBuilds(state));
}

/** The name the field shows: the typed one, else the type and the version once one is chosen. */
export function shownName(state: CreateGameState): string {
  if (state.name !== null) return state.name;
  return state.version ? defaultGameName(state.type, state.version) : '';
}

export interface TypeCard {
  value: GameType;
  /** A loader with no builds for the version: the card is not offered. */
  unavailable: boolean;
  /** A loader whose build list could not be read. */
  failed: boolean;
}

/** The three type cards in their order, Vanilla first. */
export function typeCards(state: CreateGameState): TypeCard[] {
  return (['vanilla', 'fabric', 'quilt'] as const).map((value) =>
    value === 'vanilla'
      ? { value, unavailable: false, failed: false }
      : { value, unavailable: state.builds[value].length === 0, failed: state.unchecked[value] },
  );
}
