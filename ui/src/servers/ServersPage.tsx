/**
 * The Servers page: the user's servers and the popular catalogue with their
 * live status from this computer, and Join, which starts a game straight into
 * a server. The page stays mounted once opened, so statuses survive page
 * switches; it checks only while it is the visible page. Everything a server
 * reports is shown as text; its icon only as the PNG the native side passed.
 */
import { useCallback, useEffect, useMemo, useReducer, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import {
  Bed,
  Building2,
  Check,
  ChevronDown,
  Cloud,
  Copy,
  Crosshair,
  Egg,
  Flame,
  Footprints,
  Gamepad2,
  Heart,
  LayoutGrid,
  Lock,
  PawPrint,
  Plus,
  RefreshCw,
  Shield,
  Swords,
  Tent,
  Trees,
  Trophy,
  Users,
  WandSparkles,
  type LucideIcon,
} from 'lucide-react';
import { Segmented, Switch } from '../frame/controls';
import { InlineError } from '../frame/InlineError';
import { moveListFocus, useFocusFirstField } from '../frame/focus';
import { usePressOutside } from '../frame/press-outside';
import { useServices } from '../frame/services';
import { formatTimeSince } from '../format';
import { loaderLabel } from '../games/format-game';
import { useLatestRequest } from '../state/latest-request';
import { isBusy } from '../state/operation';
import { selectedAccountOf, selectedGameOf, type Game } from '../state/snapshot';
import { usePageState } from '../state/store';
import { ServerDrawer } from './ServerDrawer';
import { checkDateText, ServerIcon, StatusLine } from './ServerParts';
import { initialServers, serverListRequests, serversReducer, type ServersShown } from './model';
import {
  lastFacts,
  modeTabs,
  popularShown,
  POPULAR_ROWS,
  type ServerRow,
  type ServerSort,
  type ServerStatus,
} from './status';
import { useServerPings } from './use-server-pings';
import './servers.css';

const COPIED_MS = 1500;
const NAME_LIMIT = 40;
const EXAMPLE_HOST = 'play.example.net';

export const MODE_ICONS: Record<string, LucideIcon> = {
  BedWars: Bed,
  SkyWars: Cloud,
  SkyBlock: Trees,
  Survival: Tent,
  Lifesteal: Heart,
  Prison: Lock,
  Practice: Swords,
  Factions: Shield,
  Towny: Building2,
  Anarchy: Flame,
  RPG: WandSparkles,
  Minigames: Gamepad2,
  Parkour: Footprints,
  Pixelmon: PawPrint,
  'Battle royale': Crosshair,
  EggWars: Egg,
  Events: Trophy,
  Community: Users,
};

function playersText(status: ServerStatus | undefined): string {
  return status?.online && status.players !== null ? `${new Intl.NumberFormat().format(status.players)} online` : '—';
}

function JoinWith({ games, game, onChoose }: { games: readonly Game[]; game: Game | null; onChoose(id: string): void }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  usePressOutside(root, open, close);
  useEffect(() => {
    if (open) root.current?.querySelector<HTMLElement>('[aria-checked="true"], [role="menuitemradio"]')?.focus();
  }, [open]);
  const onKey = (event: ReactKeyboardEvent<HTMLElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      setOpen(false);
      return;
    }
    moveListFocus(event, '[role="menuitemradio"]');
  };
  return (
    <div className="join-with" ref={root}>
      <button type="button" className="join-with-button" aria-haspopup="menu" aria-expanded={open} disabled={games.length === 0} onClick={() => setOpen(!open)}>
        {game ? (
          <>
            <span className="chip">{loaderLabel(game.loader)}</span> {game.name}
          </>
        ) : (
          'No games yet'
        )}
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open && (
        <div className="join-with-menu" role="menu" aria-label="Join with" onKeyDown={onKey}>
          {games.map((item) => (
            <button
              key={item.id}
              type="button"
              role="menuitemradio"
              aria-checked={item.id === game?.id}
              onClick={() => {
                onChoose(item.id);
                setOpen(false);
              }}
            >
              <span>{item.name}</span>
              <span className="join-with-meta">{`${loaderLabel(item.loader)} ${item.version}`}</span>
              {item.id === game?.id && <Check size={14} aria-hidden="true" />}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function AddServerForm({ onSave, onCancel }: { onSave(name: string, address: string): Promise<boolean>; onCancel(): void }) {
  const [name, setName] = useState('');
  const [address, setAddress] = useState('');
  const [saving, setSaving] = useState(false);
  const form = useRef<HTMLFormElement>(null);
  useFocusFirstField(form);
  return (
    <form
      ref={form}
      className="server-add-form"
      aria-label="Add server"
      onSubmit={(event) => {
        event.preventDefault();
        if (address.trim() === '' || saving) return;
        setSaving(true);
        void onSave(name, address).then((saved) => {
          setSaving(false);
          if (saved) {
            setName('');
            setAddress('');
          }
        });
      }}
    >
      <label>
        Name
        <input value={name} maxLength={NAME_LIMIT} placeholder="Optional" onChange={(event) => setName(event.target.value)} />
      </label>
      <label>
        Address
        <input value={address} placeholder={`${EXAMPLE_HOST} or ${EXAMPLE_HOST}:25565`} spellCheck={false} onChange={(event) => setAddress(event.target.value)} />
      </label>
      <div className="button-row">
        <button type="submit" className="primary" disabled={address.trim() === '' || saving}>
          Save server
        </button>
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}

interface RowProps {
  row: ServerRow;
  status: ServerStatus | undefined;
  checking: boolean;
  copied: boolean;
  joinDisabled: boolean;
  onOpen(): void;
  onCopy(): void;
  onJoin(): void;
}

function ServerRowView({ row, status, checking, copied, joinDisabled, onOpen, onCopy, onJoin }: RowProps) {
  const facts = lastFacts(status);
  return (
    <li className="server-row" data-address={row.address}>
      <button type="button" className="server-row-open" aria-label={`${row.name} details`} onClick={onOpen} />
      <ServerIcon row={row} status={status} />
      <span className="server-name-cell">
        <span className="server-name">
          {row.name}
          {row.offline === true && (
            <span className="badge server-offline-badge" title={`Accepted offline profiles when TOLM checked on ${checkDateText()}`}>
              Offline OK
            </span>
          )}
        </span>
        <span className="server-address">{row.address}</span>
      </span>
      <StatusLine status={status} checking={checking} />
      <span className="server-players">{playersText(status)}</span>
      <span className="server-version">{facts?.version ?? '—'}</span>
      <button type="button" className="icon-button server-copy" aria-label={copied ? 'Copied' : 'Copy address'} title={copied ? 'Copied' : 'Copy address'} onClick={onCopy}>
        {copied ? <Check size={16} aria-hidden="true" /> : <Copy size={16} aria-hidden="true" />}
      </button>
      <button type="button" className="server-join" disabled={joinDisabled} aria-label={`Join ${row.name}`} onClick={onJoin}>
        Join
      </button>
    </li>
  );
}

const SORT_OPTIONS: ReadonlyArray<{ value: ServerSort; label: string }> = [
  { value: 'players', label: 'Most players' },
  { value: 'name', label: 'A–Z' },
];

export function ServersPage() {
  const { store, controller, frame } = useServices();
  const visible = usePageState(store, (state) => state.page === 'servers');
  const snapshot = usePageState(store, (state) => state.snapshot);
  const busy = isBusy(snapshot.operation);
  const games = snapshot.data.games;
  const account = selectedAccountOf(snapshot);
  const accountKind = account?.kind ?? '';

  const [state, dispatch] = useReducer(serversReducer, null, () => initialServers(selectedGameOf(snapshot)?.id ?? null, accountKind));
  const { custom, listRead, joinId, adding, copied, drawer, mode, allTabs, offlineOnly, search, sort } = state;
  const show = (change: ServersShown) => dispatch({ type: 'show', change });
  const requests = useLatestRequest<'read' | 'change'>();
  const list = useMemo(() => serverListRequests((op, ...args) => controller.callOp(op, ...args), requests, dispatch), [controller, requests]);
  // The banner does not show on this page: its failures show here, above its lists and in view.
  const reported = useRef('');
  const report = useCallback(
    (value: unknown) => {
      controller.reportError(value);
      reported.current = store.get().banner;
    },
    [controller, store],
  );
  // What worked puts right this page's last failure, and only that.
  const putRight = () => {
    if (reported.current !== '' && store.get().banner === reported.current) controller.clearBanner();
    reported.current = '';
  };

  const addresses = useMemo(() => [...custom, ...POPULAR_ROWS].map((row) => row.address), [custom]);
  const { statuses, checking, lastPing, ping } = useServerPings(controller, addresses, visible, listRead, report);

  useEffect(() => {
    list.read().catch(report);
  }, [list, report]);

  // The filter follows the account: on for an offline profile or none, off for a Microsoft account.
  useEffect(() => dispatch({ type: 'account', kind: accountKind }), [accountKind]);

  const selectedId = selectedGameOf(snapshot)?.id ?? null;
  const joinGame = games.find((game) => game.id === joinId) ?? selectedGameOf(snapshot);
  useEffect(() => dispatch({ type: 'games', ids: games.map((game) => game.id), selected: selectedId }), [games, selectedId]);

  useEffect(() => {
    if (copied === null) return;
    const timer = window.setTimeout(() => show({ copied: null }), COPIED_MS);
    return () => window.clearTimeout(timer);
  }, [copied]);

  const copy = (address: string) => {
    navigator.clipboard.writeText(address).then(
      () => show({ copied: address }),
      () => {},
    );
  };
  const join = (row: ServerRow) => {
    if (!joinGame) return;
    show({ drawer: null });
    void frame.joinServer(joinGame.id, row.address, row.name);
  };
  const joinDisabled = busy || !joinGame;

  const save = async (name: string, address: string): Promise<boolean> => {
    const before = new Set(custom.map((row) => row.address));
    try {
      const rows = await list.add(name, address);
      show({ adding: false });
      putRight();
      controller.showToast('Server added.');
      const added = rows.find((row) => !before.has(row.address));
      if (added) ping([added.address]);
      return true;
    } catch (value) {
      report(value);
      return false;
    }
  };
  const remove = async (row: ServerRow) => {
    try {
      await list.remove(row.address);
      show({ drawer: null });
      putRight();
      controller.showToast('Server removed.');
    } catch (value) {
      report(value);
    }
  };

  const tabs = modeTabs(POPULAR_ROWS, offlineOnly, mode, allTabs);
  const shown = popularShown(POPULAR_ROWS, { mode, offlineOnly, search, sort }, statuses);
  const checkDate = checkDateText();
  const rowProps = (row: ServerRow) => ({
    row,
    status: statuses[row.address],
    checking,
    copied: copied === row.address,
    joinDisabled,
    onOpen: () => show({ drawer: row }),
    onCopy: () => copy(row.address),
    onJoin: () => join(row),
  });

  return (
    <div className="page servers-page">
      <header className="page-header servers-header">
        <div>
          <h1>Servers</h1>
          <p className="page-lead">
            {lastPing === null ? 'Checking from this PC…' : `Checked from this PC ${formatTimeSince(new Date(lastPing).toISOString())}.`}
            {' Join starts your game straight into the server.'}
          </p>
        </div>
        <div className="button-row">
          <JoinWith games={games} game={joinGame} onChoose={(id) => show({ joinId: id })} />
          <button type="button" title="Check every server again" disabled={checking} onClick={() => ping(addresses)}>
            <RefreshCw size={16} aria-hidden="true" /> Refresh
          </button>
          <button type="button" className="primary" onClick={() => show({ adding: true })}>
            <Plus size={16} aria-hidden="true" /> Add server
          </button>
        </div>
      </header>

      {accountKind !== 'microsoft' && (
        <p className="setting-note servers-account-note">
          {'Most public servers need a Microsoft account. '}
          {account ? `${account.name} is an offline profile, so only servers that accept offline profiles will let it in; the list below shows those.` : 'Add an account to join.'}{' '}
          <button type="button" className="link-button" onClick={() => frame.openSheet('accounts')}>
            Accounts
          </button>
        </p>
      )}

      <InlineError where="page" className="page-error" />
      {adding && <AddServerForm onSave={save} onCancel={() => show({ adding: false })} />}

      <section className="panel" aria-labelledby="servers-yours">
        <h2 className="panel-title" id="servers-yours">
          Your servers
        </h2>
        {custom.length === 0 ? (
          <p className="servers-empty">
            {'Servers you add are saved here. '}
            <button type="button" className="link-button" onClick={() => show({ adding: true })}>
              Add a server
            </button>
          </p>
        ) : (
          <>
            <div className="server-columns" aria-hidden="true">
              <span>Server</span>
              <span>Status</span>
              <span>Players</span>
              <span>Version (server reports)</span>
            </div>
            <ul className="server-list" aria-label="Your servers">
              {custom.map((row) => (
                <ServerRowView key={row.address} {...rowProps(row)} />
              ))}
            </ul>
          </>
        )}
      </section>

      <section className="panel" aria-labelledby="servers-popular">
        <h2 className="panel-title" id="servers-popular">
          Popular servers
        </h2>
        <p className="setting-note">{`A list of ${POPULAR_ROWS.length} well-known public servers kept by TOLM. It isn't a live directory, and TOLM doesn't run or vouch for them.`}</p>
        <div className="tabs server-modes" role="tablist" aria-label="Game modes">
          {tabs.tabs.map((tab) => {
            const Icon = MODE_ICONS[tab.id] ?? LayoutGrid;
            return (
              <button
                key={tab.id}
                type="button"
                role="tab"
                className="tab"
                aria-selected={tab.id === mode}
                title={tab.blurb || undefined}
                onClick={() => show({ mode: tab.id })}
              >
                <Icon size={14} aria-hidden="true" /> {tab.label} <span className="server-mode-count">{tab.countText}</span>
              </button>
            );
          })}
          {tabs.toggle && (
            <button type="button" className="link-button" onClick={() => dispatch({ type: 'toggleTabs' })}>
              {tabs.toggle}
            </button>
          )}
        </div>
        <div className="server-filters">
          <label className="server-offline-toggle" title={`Servers that accepted an offline profile when TOLM checked on ${checkDate}. Servers can change this at any time.`}>
            <Switch
              checked={offlineOnly}
              label="Works with offline profiles"
              onChange={(on) => dispatch({ type: 'offlineOnly', on })}
            />
            Works with offline profiles
          </label>
          <input type="search" value={search} placeholder="Search this list" aria-label="Search popular servers" onChange={(event) => show({ search: event.target.value })} />
          <Segmented<ServerSort> name="Sort" options={SORT_OPTIONS} value={sort} onChange={(value) => show({ sort: value })} />
        </div>
        {offlineOnly && (
          <p className="setting-note">
            {`Showing servers that let an offline profile log in when TOLM checked on ${checkDate}. Servers can change this, and many ask you to register with a password once you join. Minecraft: Java Edition is a paid game; a Microsoft account works on every server here.`}
          </p>
        )}
        {shown.length === 0 ? (
          <p className="servers-empty">No servers match. Try another type or search.</p>
        ) : (
          <ul className="server-list" aria-label="Popular servers">
            {shown.map((row) => (
              <ServerRowView key={row.address} {...rowProps(row)} />
            ))}
          </ul>
        )}
      </section>

      {drawer && (
        <ServerDrawer
          row={drawer}
          status={statuses[drawer.address]}
          checking={checking}
          joinLabel={`Join with ${joinGame?.name ?? 'a game'}`}
          joinDisabled={joinDisabled}
          onClose={() => show({ drawer: null })}
          onRemove={drawer.featured ? null : () => void remove(drawer)}
          onCopy={() => copy(drawer.address)}
          onJoin={() => join(drawer)}
        />
      )}
    </div>
  );
}
