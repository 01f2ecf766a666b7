/**
 * The Servers page's own state and how it changes, apart from drawing it: the user's list as the
 * latest list reply gave it, whether the first read has ended, the game Join starts, the add
 * form, the copied address, the open drawer and the popular list's filters. The offline filter
 * follows the account, and the Join game the library. `serverListRequests` makes the list's
 * three requests through one latest-request guard.
 */
import type { OpCall } from '../page/ops';
import type { LatestRequest } from '../state/latest-request';
import { ALL_MODES, customRows, type ServerRow, type ServerSort } from './status';

export interface ServersState {
  custom: ServerRow[];
  /** The first read has ended, however: the first check covers every row. */
  listRead: boolean;
  joinId: string | null;
  adding: boolean;
  /** The address just copied, shown as such for a moment; null for none. */
  copied: string | null;
  drawer: ServerRow | null;
  mode: string;
  allTabs: boolean;
  offlineOnly: boolean;
  search: string;
  sort: ServerSort;
  /** The account kind the offline filter last followed ("" for no account). */
  accountKind: string;
}

/** The members a control sets as they are. */
export type ServersShown = Partial<Pick<ServersState, 'joinId' | 'adding' | 'copied' | 'drawer' | 'mode' | 'search' | 'sort'>>;

export type ServersAction =
  | { type: 'show'; change: ServersShown }
  | { type: 'listed'; rows: ServerRow[] }
  | { type: 'listRead' }
  | { type: 'toggleTabs' }
  | { type: 'offlineOnly'; on: boolean }
  /** The selected account's kind now. */
  | { type: 'account'; kind: string }
  /** The library's games now, and the selected one. */
  | { type: 'games'; ids: readonly string[]; selected: string | null };

/** The filter starts on for an offline profile or no account, off for a Microsoft account. */
export function initialServers(joinId: string | null, accountKind: string): ServersState {
  return {
    custom: [],
    listRead: false,
    joinId,
    adding: false,
    copied: null,
    drawer: null,
    mode: ALL_MODES,
    allTabs: false,
    offlineOnly: accountKind !== 'microsoft',
    search: '',
    sort: 'players',
    accountKind,
  };
}

export function serversReducer(state: ServersState, action: ServersAction): ServersState {
  switch (action.type) {
    case 'show':
      return { ...state, ...action.change };
    case 'listed':
      return { ...state, custom: action.rows };
    case 'listRead':
      return state.listRead ? state : { ...state, listRead: true };
    case 'toggleTabs':
      return { ...state, allTabs: !state.allTabs };
    case 'offlineOnly':
      return { ...state, offlineOnly: action.on, mode: ALL_MODES };
    case 'account':
      if (action.kind === state.accountKind) return state;
      return { ...state, accountKind: action.kind, offlineOnly: action.kind !== 'microsoft', mode: ALL_MODES };
    case 'games':
      // A Join game that left the library gives way to the selected one.
      if (state.joinId === null || action.ids.includes(state.joinId)) return state;
      return { ...state, joinId: action.selected };
  }
}

export interface ServerListRequests {
  /**
   * The first read. Its rows land unless a change's reply landed first; a failure that still
   * counts rejects, a stale one is dropped. Either way the list counts as read once it ends.
   */
  read(): Promise<void>;
  /** Adds a server; resolves with the reply's rows, which land unless a later change began meanwhile. */
  add(name: string, address: string): Promise<ServerRow[]>;
  /** Removes a server; its rows land as an add's do. */
  remove(address: string): Promise<void>;
}

type ListKey = 'read' | 'change';

export function serverListRequests(
  callOp: OpCall,
  requests: LatestRequest<ListKey>,
  dispatch: (action: ServersAction) => void,
): ServerListRequests {
  const change = async (reply: Promise<unknown>): Promise<ServerRow[]> => {
    const ticket = requests.begin('change');
    const rows = customRows(await reply) ?? [];
    if (!ticket()) return rows;
    // A change's reply holds the whole list after it, newer than any read still under way; a
    // change that fails leaves that read to land.
    requests.begin('read');
    dispatch({ type: 'listed', rows });
    return rows;
  };
  return {
    async read() {
      const ticket = requests.begin('read');
      try {
        const rows = customRows(await callOp('servers')) ?? [];
        if (ticket()) dispatch({ type: 'listed', rows });
      } catch (failure) {
        if (ticket()) throw failure;
      } finally {
        dispatch({ type: 'listRead' });
      }
    },
    add: (name, address) => change(callOp('serverAdd', { name, address })),
    async remove(address) {
      await change(callOp('serverRemove', { address }));
    },
  };
}
