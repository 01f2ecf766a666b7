/**
 * The stale-reply guard: each request takes a ticket when it starts, and its reply counts only
 * while the ticket is still the latest of its key (and, for the hook, while the component is
 * mounted). A reply to an older request thus never overwrites a newer one.
 */
import { useEffect, useRef } from 'react';

/** True while the request that took it is the latest of its key and nothing dropped it. */
export type Ticket = () => boolean;

export interface LatestRequest<K extends string = string> {
  /** Starts a request under `key`; every earlier ticket of that key goes stale. */
  begin(key?: K): Ticket;
  /** Makes every ticket of every key stale, as when the requests' owner goes away. */
  drop(): void;
}

export function latestRequest<K extends string = string>(): LatestRequest<K> {
  const serials = new Map<string, number>();
  let era = 0;
  return {
    begin(key = '' as K) {
      const serial = (serials.get(key) ?? 0) + 1;
      serials.set(key, serial);
      const started = era;
      return () => started === era && serials.get(key) === serial;
    },
    drop() {
      era += 1;
    },
  };
}

/** A `latestRequest` for one component: its tickets go stale when the component unmounts. */
export function useLatestRequest<K extends string = string>(): LatestRequest<K> {
  const guard = useRef<LatestRequest<K> | null>(null);
  guard.current ??= latestRequest<K>();
  const current = guard.current;
  useEffect(() => () => current.drop(), [current]);
  return current;
}
