/**
 * The Servers page's status checks: one ping at a time, in chunks the native
 * side accepts, merged into the status map as each chunk answers; a check of
 * every row when the page becomes visible, when the window shows again and
 * every minute while the page is visible, each only once the last check is
 * about a minute old. Nothing is pinged while the page or the window is hidden.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import type { PageController } from '../page/controller';
import { mergeStatuses, pingDue, pingInChunks, REFRESH_MS, type StatusMap } from './status';

export interface ServerPings {
  statuses: StatusMap;
  checking: boolean;
  /** Wall-clock milliseconds of the last completed check; null before the first. */
  lastPing: number | null;
  /** Pings these addresses unless a ping of this page is under way. */
  ping(addresses: readonly string[]): void;
}

/** `ready`: the user's list has been read (or failed to), so the first check covers every row. */
export function useServerPings(
  controller: PageController,
  addresses: readonly string[],
  visible: boolean,
  ready: boolean,
  onError: (failure: unknown) => void,
): ServerPings {
  const reportTo = useRef(onError);
  reportTo.current = onError;
  const [statuses, setStatuses] = useState<StatusMap>({});
  const [checking, setChecking] = useState(false);
  const [lastPing, setLastPing] = useState<number | null>(null);
  const underWay = useRef(false);
  const last = useRef<number | null>(null);
  const all = useRef(addresses);
  all.current = addresses;

  const ping = useCallback(
    (list: readonly string[]) => {
      if (list.length === 0 || underWay.current) return;
      underWay.current = true;
      setChecking(true);
      pingInChunks(
        list,
        (chunk) => controller.callOp('serverPing', { addresses: chunk }),
        (reply) => setStatuses((map) => mergeStatuses(map, reply)),
      )
        .then(
          () => {
            last.current = Date.now();
            setLastPing(last.current);
          },
          (failure: unknown) => reportTo.current(failure),
        )
        .finally(() => {
          underWay.current = false;
          setChecking(false);
        });
    },
    [controller],
  );

  const hasRows = ready && addresses.length > 0;
  useEffect(() => {
    if (!visible || !hasRows) return;
    const check = () => {
      if (document.visibilityState !== 'hidden' && pingDue(last.current, Date.now())) ping(all.current);
    };
    check();
    const timer = window.setInterval(check, REFRESH_MS);
    document.addEventListener('visibilitychange', check);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener('visibilitychange', check);
    };
  }, [visible, hasRows, ping]);

  return { statuses, checking, lastPing, ping };
}
