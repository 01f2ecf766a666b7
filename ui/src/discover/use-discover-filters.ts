/**
 * Discover's filters: the stored choices (source, kind, sort, fit, installed, version, loader),
 * the game to install into, the search text and its pause, the chosen categories and the lists
 * the filter controls offer (categories, releases, whether CurseForge is connected). It derives
 * the sources searched and the search every source shares.
 */
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useServices } from '../frame/services';
import type { SearchArgs } from '../page/ops';
import { LOCAL_PREFS, readPref, writePref, type DiscoverFilters } from '../settings/local-prefs';
import { useLatestRequest } from '../state/latest-request';
import { selectedGameOf, type Game } from '../state/snapshot';
import { usePageState } from '../state/store';
import { effectiveSources, isVanillaFor, toggleCategory, type CategoryEntry } from './model';

const SEARCH_PAUSE_MS = 280;
const VERSION_FILTER_LIMIT = 80;

/** What every source's search sends, apart from the source and the offset. */
export type SharedSearch = Omit<SearchArgs, 'provider' | 'offset'>;

function targetGame(games: readonly Game[], selected: Game | null, current: string | null): string | null {
  if (current && games.some((game) => game.id === current)) return current;
  return selected?.id ?? games[0]?.id ?? null;
}

export function useDiscoverFilters() {
  const { store, controller, prefs } = useServices();
  const snapshot = usePageState(store, (state) => state.snapshot);
  const refresh = usePageState(store, (state) => state.integrationsSerial);
  const games = snapshot.data.games;
  const [filters, setFilters] = useState<DiscoverFilters>(() => readPref(prefs, LOCAL_PREFS.discover));
  const [targetId, setTargetId] = useState<string | null>(null);
  const gameId = targetGame(games, selectedGameOf(snapshot), targetId);
  const game = games.find((item) => item.id === gameId) ?? null;
  // Null until the providers answer, and when they could not: then it is not known to be missing.
  const [curseforge, setCurseforge] = useState<boolean | null>(null);
  const [text, setText] = useState('');
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<string[]>([]);
  const [categories, setCategories] = useState<CategoryEntry[] | null>(null);
  const [releases, setReleases] = useState<string[] | null>(null);
  const categoryRequests = useLatestRequest();

  const { source, kind, sort, compatible, version, loader } = filters;
  const connected = curseforge === true;
  const sources = useMemo(() => effectiveSources(source, connected), [source, connected]);
  const two = sources.length === 2;
  const single = two ? null : (sources[0] ?? 'modrinth');
  const vanilla = isVanillaFor(game, kind);
  const freeShown = kind === 'modpack' || game === null || !compatible;

  const update = useCallback(
    (change: Partial<DiscoverFilters>) => {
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
    },
    [prefs],
  );

  const toggle = (id: string) => setChosen((current) => toggleCategory(current, id, single ?? 'modrinth'));
  const clearAll = () => {
    setChosen([]);
    update({ compatible: true, installed: 'all', version: '', loader: '' });
  };

  useEffect(() => {
    controller.callOp('discoverProviders').then(
      (reply) => setCurseforge(reply?.curseforge === true),
      () => setCurseforge(null),
    );
  }, [controller, refresh]);

  useEffect(() => {
    if (!freeShown || releases !== null) return;
    setReleases([]);
    controller.callOp('versions').then(
      (reply) => {
        const list = reply?.versions ?? [];
        setReleases(list.filter((item) => item.type === 'release').map((item) => item.id).slice(0, VERSION_FILTER_LIMIT));
      },
      () => {},
    );
  }, [controller, freeShown, releases]);

  useEffect(() => {
    const timer = setTimeout(() => setQuery(text.trim()), SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [text]);

  useEffect(() => {
    const ticket = categoryRequests.begin();
    if (!single) return;
    setCategories(null);
    controller.callOp('discoverCategories', { provider: single, kind }).then(
      (reply) => ticket() && setCategories(Array.isArray(reply) ? reply : []),
      () => ticket() && setCategories([]),
    );
  }, [controller, categoryRequests, single, kind]);

  // The chosen categories as one text, so that an equal choice is the same search.
  const categoryKey = two ? '' : chosen.join('\n');
  const searchGame = kind === 'modpack' || !game ? '' : game.id;
  const search = useMemo<SharedSearch>(
    () => ({
      kind,
      query,
      sort,
      gameId: searchGame,
      categories: categoryKey === '' ? [] : categoryKey.split('\n'),
      compatible,
      version: freeShown ? version : '',
      loader: freeShown ? loader : '',
    }),
    [kind, query, sort, searchGame, categoryKey, compatible, freeShown, version, loader],
  );

  return { filters, update, games, game, setTargetId, connected, curseforge, sources, two, single, vanilla, freeShown, text, setText, chosen, toggle, clearAll, categories, releases, search, refresh };
}
