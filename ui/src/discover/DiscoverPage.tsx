/**
 * Discover: pick a source and a kind, search with filters, open a project in
 * a side panel, and install it into a game of the library (or turn a modpack
 * into a new game). Every provider request is the native side's; the view
 * keeps a request counter per provider and per open project, so only the
 * latest reply counts.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Box, Clock, Compass, Download, Grid2x2, Heart, Layers, type LucideIcon } from 'lucide-react';
import { Dropdown, Switch, type Option } from '../frame/controls';
import { usePressOutside } from '../frame/press-outside';
import { useServices } from '../frame/services';
import { LOCAL_PREFS, readPref, writePref, type DiscoverFilters } from '../settings/local-prefs';
import { selectedGameOf, type Game } from '../state/snapshot';
import { usePageState } from '../state/store';
import { formatAge, formatCount } from '../format';
import {
  KIND_TABS,
  LOADER_CHOICES,
  PERFORMANCE_PACK,
  PROVIDER_NAMES,
  SORT_LABELS,
  cardCategories,
  categoryGroups,
  effectiveSources,
  groupLegend,
  hitKey,
  installedKey,
  isVanillaFor,
  loaderName,
  messageOf,
  packSkip,
  packToast,
  resultsText,
  toggleCategory,
  type CategoryEntry,
  type InstalledItem,
  type Provider,
  type SearchHit,
  type SearchReply,
} from './model';
import { ProjectDrawer } from './ProjectDrawer';
import { UpdatesStrip } from './UpdatesStrip';
import './discover.css';

const SORT_OPTIONS: ReadonlyArray<Option<DiscoverFilters['sort']>> = SORT_LABELS.map(([value, label]) => ({ value, label }));
const LOADER_OPTIONS: ReadonlyArray<Option<DiscoverFilters['loader']>> = LOADER_CHOICES.map(([value, label]) => ({ value, label }));

export const SEARCH_PAUSE_MS = 280;
const TWO_SOURCE_FIRST = 6;
const VERSION_FILTER_LIMIT = 80;

interface ProviderResults {
  hits: SearchHit[];
  total: number;
  loading: boolean;
  error: string;
}

const NO_RESULTS: ProviderResults = { hits: [], total: 0, loading: false, error: '' };

type InstallState = 'busy' | 'done';

export interface DiscoverContext {
  game: Game | null;
  kind: DiscoverFilters['kind'];
  vanilla: boolean;
  installed: ReadonlySet<string>;
  installState(hit: SearchHit): InstallState | undefined;
  install(hit: SearchHit, versionId?: string): void;
  cancel(): void;
  reloadInstalled(): void;
}

function targetGame(games: readonly Game[], selected: Game | null, current: string | null): string | null {
  if (current && games.some((game) => game.id === current)) return current;
  return selected?.id ?? games[0]?.id ?? null;
}

function installLabel(kind: string, state: InstallState | undefined): string {
  const modpack = kind === 'modpack';
  if (state === 'busy') return modpack ? ' Preparing' : ' Installing';
  if (state === 'done') return modpack ? ' Opened' : ' Installed';
  return modpack ? ' Create game' : ' Install';
}

export function InstallButton({ hit, context, label }: { hit: SearchHit; context: DiscoverContext; label?: string | undefined }) {
  const state = context.installed.has(hitKey(hit)) ? 'done' : context.installState(hit);
  const modpack = context.kind === 'modpack';
  const blocked = !modpack && (context.game === null || context.vanilla);
  return (
    <button
      type="button"
      className="discover-install"
      disabled={state !== undefined || blocked}
      onClick={(event) => {
        event.stopPropagation();
        context.install(hit);
      }}
    >
      {label && state === undefined ? label : installLabel(context.kind, state)}
    </button>
  );
}

const LOADER_ICONS = { Vanilla: Box, Fabric: Layers, Quilt: Grid2x2 } as const;

/** The game's loader as an icon, named for screen readers by the text beside it. */
function LoaderIcon({ game }: { game: Game }) {
  const name = loaderName(game) as keyof typeof LOADER_ICONS;
  const Icon = LOADER_ICONS[name] ?? Box;
  return <Icon size={14} aria-hidden="true" className="discover-loader-icon" data-loader={name.toLowerCase()} />;
}

/** One of a card's figures: its icon and the number as shown, named in full for a pointer's tooltip and screen readers. */
function Figure({ icon: Icon, value, label }: { icon: LucideIcon; value: string; label: string }) {
  if (value === '') return null;
  return (
    <span className="discover-figure" title={label}>
      <Icon size={13} aria-hidden="true" />
      <span aria-hidden="true">{value}</span>
      <span className="visually-hidden">{label}</span>
    </span>
  );
}

function ResultCard({ hit, context, onOpen }: { hit: SearchHit; context: DiscoverContext; onOpen(): void }) {
  const busy = context.installState(hit) === 'busy';
  const downloads = formatCount(hit.downloads);
  const follows = formatCount(hit.follows);
  const age = formatAge(hit.updated);
  return (
    <article className="discover-card" onClick={onOpen}>
      {hit.icon ? <img className="discover-icon" src={hit.icon} alt="" loading="lazy" /> : <div className="discover-icon" aria-hidden="true" />}
      <div className="discover-card-text">
        <button
          type="button"
          className="discover-card-title"
          aria-label={`${hit.title}, details`}
          onClick={(event) => {
            event.stopPropagation();
            onOpen();
          }}
        >
          {hit.title}
        </button>
        <p className="discover-card-author">
          {hit.author ?? ''} <span className="discover-badge">{PROVIDER_NAMES[hit.provider]}</span>
        </p>
        <p className="discover-card-description">{hit.description ?? ''}</p>
        <p className="discover-card-facts">
          <Figure icon={Download} value={downloads} label={`${downloads} downloads`} />
          <Figure icon={Heart} value={follows} label={`${follows} follows`} />
          <Figure icon={Clock} value={age} label={`Updated ${age}`} />
          {cardCategories(hit.categories).map((name) => (
            <span key={name} className="discover-chip">
              {name}
            </span>
          ))}
        </p>
      </div>
      <div className="discover-card-actions">
        <InstallButton hit={hit} context={context} />
        {busy && context.kind !== 'modpack' && (
          <button
            type="button"
            aria-label={`Cancel installing ${hit.title}`}
            onClick={(event) => {
              event.stopPropagation();
              context.cancel();
            }}
          >
            Cancel
          </button>
        )}
      </div>
    </article>
  );
}

export function DiscoverPage() {
  const { store, controller, frame, prefs } = useServices();
  const snapshot = usePageState(store, (state) => state.snapshot);
  const refresh = usePageState(store, (state) => state.integrationsSerial);
  const games = snapshot.data.games;
  const [filters, setFilters] = useState<DiscoverFilters>(() => readPref(prefs, LOCAL_PREFS.discover));
  const [targetId, setTargetId] = useState<string | null>(null);
  const gameId = targetGame(games, selectedGameOf(snapshot), targetId);
  const game = games.find((item) => item.id === gameId) ?? null;
  const [curseforge, setCurseforge] = useState(false);
  const [text, setText] = useState('');
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<string[]>([]);
  const [categories, setCategories] = useState<CategoryEntry[] | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  // The menu opens towards the wider side of the window, so that it never runs off the page.
  const [menuAlign, setMenuAlign] = useState<'start' | 'end'>('start');
  const menuRoot = useRef<HTMLDivElement>(null);
  const menuButton = useRef<HTMLButtonElement>(null);
  usePressOutside(menuRoot, menuOpen, useCallback(() => setMenuOpen(false), []));
  const [results, setResults] = useState<Record<Provider, ProviderResults>>({ modrinth: NO_RESULTS, curseforge: NO_RESULTS });
  const [expanded, setExpanded] = useState<Record<Provider, boolean>>({ modrinth: false, curseforge: false });
  const [installed, setInstalled] = useState<ReadonlySet<string>>(new Set());
  const [installing, setInstalling] = useState<Record<string, InstallState>>({});
  const [releases, setReleases] = useState<string[] | null>(null);
  const [open, setOpen] = useState<SearchHit | null>(null);
  const [pack, setPack] = useState<string | null>(null);
  const [searchSerial, setSearchSerial] = useState(0);
  const counters = useRef<Record<Provider, number>>({ modrinth: 0, curseforge: 0 });
  const installedSerial = useRef(0);

  const { source, kind, sort, compatible, version, loader } = filters;
  const sources = effectiveSources(source, curseforge);
  const two = sources.length === 2;
  const vanilla = isVanillaFor(game, kind);
  const freeShown = kind === 'modpack' || game === null || !compatible;
  const sourcesKey = sources.join('+');

  const update = (change: Partial<DiscoverFilters>) => {
    setFilters((current) => {
      const next = { ...current, ...change };
      try {
        writePref(prefs, LOCAL_PREFS.discover, next);
      } catch {
        // A storage failure leaves the filters as they are for this run.
      }
      return next;
    });
    if (change.source !== undefined || change.kind !== undefined) setChosen([]);
  };

  useEffect(() => {
    controller.callOp('discoverProviders').then(
      (reply) => setCurseforge((reply as { curseforge?: unknown } | null)?.curseforge === true),
      () => setCurseforge(false),
    );
  }, [controller, refresh]);

  const reloadInstalled = useCallback(() => {
    const serial = ++installedSerial.current;
    if (!gameId) {
      setInstalled(new Set());
      return;
    }
    controller.callOp('discoverInstalled', { gameId }).then(
      (reply) => {
        if (serial !== installedSerial.current) return;
        const items = Array.isArray(reply) ? (reply as InstalledItem[]) : [];
        setInstalled(new Set(items.map(installedKey)));
      },
      () => serial === installedSerial.current && setInstalled(new Set()),
    );
  }, [controller, gameId]);

  useEffect(() => reloadInstalled(), [reloadInstalled, refresh]);

  useEffect(() => {
    if (!freeShown || releases !== null) return;
    setReleases([]);
    controller.callOp('versions').then(
      (reply) => {
        const list = (reply as { versions?: Array<{ id: string; type: string }> } | null)?.versions ?? [];
        setReleases(list.filter((item) => item.type === 'release').map((item) => item.id).slice(0, VERSION_FILTER_LIMIT));
      },
      () => {},
    );
  }, [controller, freeShown, releases]);

  useEffect(() => {
    const timer = setTimeout(() => setQuery(text.trim()), SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [text]);

  const single = two ? null : (sources[0] ?? 'modrinth');
  useEffect(() => {
    if (!single) return;
    let live = true;
    setCategories(null);
    controller.callOp('discoverCategories', { provider: single, kind }).then(
      (reply) => live && setCategories(Array.isArray(reply) ? (reply as CategoryEntry[]) : []),
      () => live && setCategories([]),
    );
    return () => {
      live = false;
    };
  }, [controller, single, kind]);

  const search = useCallback(
    (provider: Provider, offset: number) => {
      const serial = ++counters.current[provider];
      setResults((current) => ({ ...current, [provider]: { ...current[provider], loading: true, ...(offset === 0 ? { hits: [], error: '' } : {}) } }));
      const args = {
        provider,
        kind,
        query,
        sort,
        offset,
        gameId: kind === 'modpack' || !game ? '' : game.id,
        categories: two ? [] : chosen,
        compatible,
        version: freeShown ? version : '',
        loader: freeShown ? loader : '',
      };
      controller.callOp('discoverSearch', args).then(
        (reply) => {
          if (serial !== counters.current[provider]) return;
          const { hits = [], total = 0 } = (reply ?? {}) as SearchReply;
          setResults((current) => ({
            ...current,
            [provider]: { hits: offset === 0 ? hits : [...current[provider].hits, ...hits], total, loading: false, error: '' },
          }));
        },
        (failure: unknown) => {
          if (serial !== counters.current[provider]) return;
          setResults((current) => ({
            ...current,
            [provider]: { hits: offset === 0 ? [] : current[provider].hits, total: current[provider].total, loading: false, error: messageOf(failure) },
          }));
        },
      );
    },
    // The search's arguments are exactly the state it runs on.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [controller, kind, query, sort, game?.id, two, chosen.join('\n'), compatible, freeShown, version, loader],
  );

  useEffect(() => {
    if (vanilla) {
      for (const provider of ['modrinth', 'curseforge'] as const) counters.current[provider]++;
      setResults({ modrinth: NO_RESULTS, curseforge: NO_RESULTS });
      return;
    }
    setExpanded({ modrinth: false, curseforge: false });
    for (const provider of sources) search(provider, 0);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [search, sourcesKey, vanilla, game?.version, game?.loader, searchSerial]);

  const gameName = game?.name ?? 'the game';
  const install = useCallback(
    (hit: SearchHit, versionId?: string) => {
      const key = hitKey(hit);
      setInstalling((current) => ({ ...current, [key]: 'busy' }));
      const finish = (state: InstallState | null) =>
        setInstalling((current) => {
          const next = { ...current };
          if (state) next[key] = state;
          else delete next[key];
          return next;
        });
      const request =
        kind === 'modpack'
          ? controller.callOp('discoverModpack', { provider: hit.provider, id: hit.id, ...(versionId ? { versionId } : {}) })
          : controller.callOp('discoverInstall', { provider: hit.provider, kind, id: hit.id, gameId: game?.id ?? '', ...(versionId ? { versionId } : {}) });
      request.then(
        (reply) => {
          finish('done');
          if (kind === 'modpack') {
            const path = (reply as { path?: unknown } | null)?.path;
            if (typeof path === 'string') void frame.handleDrop([path]);
            return;
          }
          const { message = '', notes = [] } = (reply ?? {}) as { message?: string; notes?: string[] };
          controller.showToast([message, ...notes].filter((part) => part !== '').join(' '));
          reloadInstalled();
        },
        (failure: unknown) => {
          finish(null);
          const message = messageOf(failure);
          if (message.startsWith('Cancelled')) controller.showToast(`Stopped installing ${hit.title}. Nothing was changed in ${gameName}.`);
          else controller.reportError(message);
        },
      );
    },
    [controller, frame, kind, game?.id, gameName, reloadInstalled],
  );

  const context: DiscoverContext = {
    game,
    kind,
    vanilla,
    installed,
    installState: (hit) => installing[hitKey(hit)],
    install,
    cancel: () => void controller.callOp('cancel').catch(() => {}),
    reloadInstalled,
  };

  const addPack = async () => {
    if (!game || pack !== null) return;
    const added: string[] = [];
    const skipped: string[] = [];
    for (const [slug, name] of PERFORMANCE_PACK) {
      setPack(name);
      try {
        await controller.callOp('discoverInstall', { provider: 'modrinth', kind: 'mod', id: slug, gameId: game.id });
        added.push(name);
      } catch (failure) {
        skipped.push(packSkip(name, messageOf(failure), game.version));
      }
    }
    setPack(null);
    reloadInstalled();
    controller.showToast(packToast(added, skipped, game.name));
  };

  const visible = (hits: SearchHit[]) => {
    if (kind === 'modpack' || !game || filters.installed === 'all') return hits;
    return hits.filter((hit) => installed.has(hitKey(hit)) === (filters.installed === 'only'));
  };

  const groups = useMemo(() => categoryGroups(categories ?? []), [categories]);
  const activeChips: string[] = [
    ...chosen.map((id) => categories?.find((entry) => entry.id === id)?.label ?? id),
    ...(kind !== 'modpack' && game && !vanilla && !compatible ? ['Everything, not just what fits '] : []),
    ...(filters.installed === 'hide' ? ['Not installed'] : filters.installed === 'only' ? ['Installed only'] : []),
    ...(freeShown && version ? [`Minecraft ${version}`] : []),
    ...(freeShown && loader ? [LOADER_CHOICES.find(([id]) => id === loader)?.[1] ?? loader] : []),
  ];
  const clearAll = () => {
    setChosen([]);
    update({ compatible: true, installed: 'all', version: '', loader: '' });
  };

  const openIntegrations = () => {
    store.update({ settingsSection: 'integrations' });
    frame.navigate('settings');
  };

  const total = sources.reduce((sum, provider) => sum + results[provider].total, 0);
  const showStrip = kind !== 'modpack' && game !== null && !vanilla;

  return (
    <div className="page discover-page">
      <header className="page-header">
        <p className="eyebrow">
          <Compass size={14} aria-hidden="true" /> Mods, packs and shaders, checked before they reach your game
        </p>
        <h1>Discover.</h1>
      </header>

      <div className="discover-tabs" role="group" aria-label="Source">
        {(['modrinth', 'curseforge'] as const).map((provider) => (
          <button
            key={provider}
            type="button"
            aria-pressed={source === provider}
            title={provider === 'curseforge' && !curseforge ? 'Connect CurseForge in Settings › Integrations' : undefined}
            onClick={() => (provider === 'curseforge' && !curseforge ? openIntegrations() : update({ source: provider }))}
          >
            {` ${PROVIDER_NAMES[provider]}`}
          </button>
        ))}
        <button
          type="button"
          aria-pressed={source === 'both'}
          title={curseforge ? 'Modrinth and CurseForge, side by side' : 'Modrinth only until CurseForge is connected in Settings › Integrations'}
          onClick={() => update({ source: 'both' })}
        >
          Both
        </button>
      </div>
      {source === 'both' && !curseforge && (
        <p className="discover-note">
          Showing Modrinth only.{' '}
          <button type="button" className="link-button" onClick={openIntegrations}>
            Connect CurseForge
          </button>
          {' to see both.'}
        </p>
      )}

      <div className="discover-tabs" role="tablist" aria-label="Content type">
        {KIND_TABS.map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={kind === id} onClick={() => update({ kind: id })}>
            {label}
          </button>
        ))}
      </div>

      <div className="discover-filters">
        {kind !== 'modpack' && (
          <div className="discover-target">
            <span aria-hidden="true">Install into</span>
            <Dropdown
              label="Install into"
              value={game?.id ?? ''}
              disabled={games.length === 0}
              onChange={setTargetId}
              options={
                games.length === 0
                  ? [{ value: '', label: 'No games yet' }]
                  : games.map((item) => ({ value: item.id, label: `${item.name} · ${loaderName(item)} ${item.version}`, icon: <LoaderIcon game={item} /> }))
              }
            />
          </div>
        )}
        <input type="search" aria-label="Search" placeholder="Search" value={text} onChange={(event) => setText(event.target.value)} />
        <div className="discover-field">
          <span aria-hidden="true">Sort</span>
          <Dropdown label="Sort" options={SORT_OPTIONS} value={sort} onChange={(chosen) => update({ sort: chosen })} />
        </div>
        {kind !== 'modpack' && game && !vanilla && (
          <div className="discover-field" title={`Only show what has a build for ${loaderName(game)} ${game.version}. Installing always checks.`}>
            <Switch label={`Fits ${game.name}`} checked={compatible} onChange={(on) => update({ compatible: on })} />
            <span aria-hidden="true">{`Fits ${game.name}`}</span>
          </div>
        )}
        {freeShown && (
          <>
            <div className="discover-field">
              <span aria-hidden="true">Game version</span>
              <Dropdown
                label="Game version"
                options={[{ value: '', label: 'Any version' }, ...(releases ?? []).map((id) => ({ value: id, label: `Minecraft ${id}` }))]}
                value={version}
                onChange={(chosen) => update({ version: chosen })}
              />
            </div>
            {(kind === 'mod' || kind === 'modpack') && (
              <div
                className="discover-field"
                title={sources.includes('curseforge') && loader && !version ? 'CurseForge filters by loader only together with a Minecraft version.' : undefined}
              >
                <span aria-hidden="true">Loader</span>
                <Dropdown label="Loader" options={LOADER_OPTIONS} value={loader} onChange={(chosen) => update({ loader: chosen })} />
              </div>
            )}
          </>
        )}
        {kind !== 'modpack' && game && (
          <div role="group" aria-label="Installed filter">
            {(
              [
                ['all', 'All'],
                ['hide', 'Not installed'],
                ['only', 'Installed'],
              ] as const
            ).map(([id, label]) => (
              <button key={id} type="button" aria-pressed={filters.installed === id} onClick={() => update({ installed: id })}>
                {label}
              </button>
            ))}
          </div>
        )}
        <div
          className="discover-categories"
          ref={menuRoot}
          onKeyDown={(event) => {
            if (event.key !== 'Escape' || !menuOpen) return;
            event.stopPropagation();
            setMenuOpen(false);
            menuButton.current?.focus();
          }}
        >
          <button
            ref={menuButton}
            type="button"
            aria-expanded={menuOpen}
            disabled={two}
            title={two ? 'Modrinth and CurseForge have different categories. Choose one source to filter by category.' : undefined}
            onClick={(event) => {
              const box = event.currentTarget.getBoundingClientRect();
              setMenuAlign(box.left + box.width / 2 > window.innerWidth / 2 ? 'end' : 'start');
              setMenuOpen((value) => !value);
            }}
          >
            {` Categories${chosen.length > 0 ? ` · ${chosen.length}` : ''}`}
          </button>
          {menuOpen && !two && (
            <div className="discover-menu" data-align={menuAlign} role="group" aria-label="Categories">
              {categories === null ? (
                <p> Loading categories…</p>
              ) : categories.length === 0 ? (
                <p>No categories for this type.</p>
              ) : (
                <>
                  {single === 'curseforge' && <p className="discover-note">CurseForge filters by one category at a time.</p>}
                  {groups.map(([group, entries]) => (
                    <fieldset key={group}>
                      <legend>{groupLegend(group)}</legend>
                      {entries.map((entry) => (
                        <button
                          key={entry.id}
                          type="button"
                          role={single === 'curseforge' ? 'radio' : 'checkbox'}
                          aria-checked={chosen.includes(entry.id)}
                          className="discover-option"
                          onClick={() => setChosen((current) => toggleCategory(current, entry.id, single ?? 'modrinth'))}
                        >
                          <span className="discover-option-mark" aria-hidden="true" />
                          {entry.label}
                        </button>
                      ))}
                    </fieldset>
                  ))}
                </>
              )}
            </div>
          )}
        </div>
      </div>

      {activeChips.length > 0 && (
        <div className="discover-chips">
          {activeChips.map((chip) => (
            <span key={chip} className="discover-chip">
              {chip}
            </span>
          ))}
          <button type="button" onClick={clearAll}>
            Clear all
          </button>
        </div>
      )}

      {kind === 'modpack' ? (
        <p className="discover-strip">A modpack becomes its own new game. TOLM shows you what's inside before anything is created.</p>
      ) : (
        showStrip &&
        game && (
          <div className="discover-strip">
            <span>
              {compatible ? `Showing what fits ${loaderName(game)} ${game.version}` : `Showing everything; installing into ${game.name} still checks it fits`}
              {` · ${resultsText(total)}`}
            </span>
            {kind === 'mod' && (
              <button
                type="button"
                disabled={pack !== null}
                title={`Adds ${PERFORMANCE_PACK.map(([, name]) => name).join(', ')}. They speed up rendering, memory and loading without changing gameplay.`}
                onClick={() => void addPack()}
              >
                {pack !== null ? ` Adding ${pack}…` : ' Add the performance pack'}
              </button>
            )}
            <UpdatesStrip key={`${game.id}:${refresh}`} game={game} onChanged={reloadInstalled} />
          </div>
        )
      )}

      <Results
        context={context}
        sources={sources}
        results={results}
        expanded={expanded}
        visible={visible}
        onOpen={setOpen}
        onMore={(provider) => search(provider, results[provider].hits.length)}
        onExpand={(provider) => setExpanded((current) => ({ ...current, [provider]: true }))}
        onRetry={() => setSearchSerial((value) => value + 1)}
        onIntegrations={openIntegrations}
        onClear={clearAll}
        filtered={activeChips.length > 0}
        onCreate={(version) => frame.openSheet('install', { loader: 'fabric', ...(version ? { version } : {}) })}
        onResourcePacks={() => update({ kind: 'resourcepack' })}
        hasGames={games.length > 0}
      />

      {open && <ProjectDrawer key={hitKey(open)} hit={open} context={context} onClose={() => setOpen(null)} />}
    </div>
  );
}

interface ResultsProps {
  context: DiscoverContext;
  sources: Provider[];
  results: Record<Provider, ProviderResults>;
  expanded: Record<Provider, boolean>;
  visible(hits: SearchHit[]): SearchHit[];
  onOpen(hit: SearchHit): void;
  onMore(provider: Provider): void;
  onExpand(provider: Provider): void;
  onRetry(): void;
  onIntegrations(): void;
  onClear(): void;
  filtered: boolean;
  onCreate(version?: string): void;
  onResourcePacks(): void;
  hasGames: boolean;
}

function Results(props: ResultsProps) {
  const { context, sources, results, visible, onOpen } = props;
  const { game, kind } = context;
  if (!props.hasGames && kind !== 'modpack') {
    return (
      <div className="discover-empty">
        <h2>Create a game to install into.</h2>
        <p>Mods need a Fabric or Quilt game. Resource packs work in any game.</p>
        <button type="button" onClick={() => props.onCreate()}>
          {' New Fabric game'}
        </button>
      </div>
    );
  }
  if (context.vanilla && game) {
    return (
      <div className="discover-empty">
        <h2>{kind === 'shader' ? 'Shaders' + ' need a Fabric or Quilt game.' : 'Mods need a Fabric or Quilt game.'}</h2>
        <p>{`${game.name} is Vanilla. Pick another game above, or create a Fabric game for Minecraft ${game.version}.`}</p>
        <button type="button" onClick={() => props.onCreate(game.version)}>{`Fabric ${game.version}`}</button>
        <button type="button" onClick={props.onResourcePacks}>
          Browse resource packs
        </button>
      </div>
    );
  }
  const failed = sources.every((provider) => results[provider].error !== '' && results[provider].hits.length === 0);
  if (failed) {
    const first = sources[0] ?? 'modrinth';
    const message = results[first].error;
    const settings = message.includes('Settings');
    return (
      <div className="discover-empty" role="alert">
        <h2>{first === 'curseforge' && sources.length === 1 && settings ? 'Connect CurseForge first.' : "Couldn't load results."}</h2>
        <p>{message}</p>
        {settings ? (
          <button type="button" onClick={props.onIntegrations}>
            Open Integrations
          </button>
        ) : (
          <button type="button" onClick={props.onRetry}>
            {' Try again'}
          </button>
        )}
      </div>
    );
  }
  const card = (hit: SearchHit) => <ResultCard key={hitKey(hit)} hit={hit} context={context} onOpen={() => onOpen(hit)} />;
  if (sources.length === 1) {
    const provider = sources[0] ?? 'modrinth';
    const { hits, total, loading } = results[provider];
    const shown = visible(hits);
    if (loading && hits.length === 0) {
      return (
        <div className="discover-grid" aria-busy="true">
          {Array.from({ length: 8 }, (_, index) => (
            <div key={index} className="discover-card discover-placeholder" />
          ))}
        </div>
      );
    }
    if (hits.length === 0) {
      return (
        <div className="discover-empty">
          <h2>Nothing found.</h2>
          {props.filtered ? (
            <>
              <p>Try removing a filter.</p>
              <button type="button" onClick={props.onClear}>
                Clear filters
              </button>
            </>
          ) : (
            <p>Try fewer words, or another type.</p>
          )}
        </div>
      );
    }
    const more = hits.length < total;
    return (
      <>
        {shown.length === 0 ? (
          <p className="discover-note">
            {context.installed.size > 0 && hits.every((hit) => context.installed.has(hitKey(hit)))
              ? 'Everything on this page is installed already.'
              : `Nothing on this page is installed in ${game?.name ?? 'the game'}.`}
            {more ? ' Show more to keep looking.' : ''}
          </p>
        ) : (
          <div className="discover-grid">{shown.map(card)}</div>
        )}
        {more && (
          <button type="button" disabled={loading} onClick={() => props.onMore(provider)}>
            Show more
          </button>
        )}
      </>
    );
  }
  return (
    <>
      {sources.map((provider) => {
        const { hits, total, loading, error } = results[provider];
        const open = props.expanded[provider];
        const shown = visible(open ? hits : hits.slice(0, TWO_SOURCE_FIRST));
        const name = PROVIDER_NAMES[provider];
        return (
          <section key={provider} className="discover-section" aria-label={name}>
            <h2>
              {name} <span>{loading ? 'Searching…' : resultsText(total)}</span>
            </h2>
            {error && <p role="alert">{error}</p>}
            {!loading && !error && hits.length === 0 && <p>Nothing found here.</p>}
            <div className="discover-grid">{shown.map(card)}</div>
            {(!open ? hits.length > TWO_SOURCE_FIRST : hits.length < total) && (
              <button type="button" onClick={() => (open ? props.onMore(provider) : props.onExpand(provider))}>
                {` More from ${name}`}
              </button>
            )}
          </section>
        );
      })}
    </>
  );
}
