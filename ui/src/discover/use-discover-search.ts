/**
 * Discover's results per source: the first page whenever the shared search or the sources
 * change, further pages on request, and the two-source view's "more" state. Only the latest
 * request of a source lands, so a slow reply to an older search never replaces newer results.
 */
import { useCallback, useEffect, useState } from 'react';
import { useServices } from '../frame/services';
import { useLatestRequest } from '../state/latest-request';
import { messageOf, type Provider, type SearchHit } from './model';
import type { SharedSearch } from './use-discover-filters';

export interface ProviderResults {
  hits: SearchHit[];
  total: number;
  loading: boolean;
  error: string;
}

const NO_RESULTS: ProviderResults = { hits: [], total: 0, loading: false, error: '' };
const NOTHING: Record<Provider, ProviderResults> = { modrinth: NO_RESULTS, curseforge: NO_RESULTS };
const FOLDED: Record<Provider, boolean> = { modrinth: false, curseforge: false };

export interface SearchInputs {
  shared: SharedSearch;
  sources: readonly Provider[];
  /** False while the game cannot take this kind: nothing is searched and the results empty. */
  active: boolean;
  /** Changes whenever the same search should run again (the game's version or loader changed). */
  rerun: string;
}

export function useDiscoverSearch({ shared, sources, active, rerun }: SearchInputs) {
  const { controller } = useServices();
  const requests = useLatestRequest<Provider>();
  const [results, setResults] = useState<Record<Provider, ProviderResults>>(NOTHING);
  const [expanded, setExpanded] = useState<Record<Provider, boolean>>(FOLDED);
  const [retries, setRetries] = useState(0);

  const search = useCallback(
    (provider: Provider, offset: number) => {
      const ticket = requests.begin(provider);
      setResults((current) => ({ ...current, [provider]: { ...current[provider], loading: true, ...(offset === 0 ? { hits: [], error: '' } : {}) } }));
      const { kind, query, sort, gameId, categories, compatible, version, loader } = shared;
      const args = { provider, kind, query, sort, offset, gameId, categories, compatible, version, loader };
      controller.callOp('discoverSearch', args).then(
        (reply) => {
          if (!ticket()) return;
          const { hits = [], total = 0 } = reply ?? {};
          setResults((current) => ({
            ...current,
            [provider]: { hits: offset === 0 ? hits : [...current[provider].hits, ...hits], total, loading: false, error: '' },
          }));
        },
        (failure: unknown) => {
          if (!ticket()) return;
          setResults((current) => ({
            ...current,
            [provider]: { hits: offset === 0 ? [] : current[provider].hits, total: current[provider].total, loading: false, error: messageOf(failure) },
          }));
        },
      );
    },
    [controller, requests, shared],
  );

  useEffect(() => {
    if (!active) {
      requests.drop();
      setResults(NOTHING);
      return;
    }
    setExpanded(FOLDED);
    for (const provider of sources) search(provider, 0);
  }, [requests, search, sources, active, rerun, retries]);

  return {
    results,
    expanded,
    more: (provider: Provider) => search(provider, results[provider].hits.length),
    expand: (provider: Provider) => setExpanded((current) => ({ ...current, [provider]: true })),
    retry: () => setRetries((value) => value + 1),
  };
}
