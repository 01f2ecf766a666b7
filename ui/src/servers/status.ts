/**
 * What the Servers page holds and derives, apart from drawing it: the rows of
 * the user's list and of the catalogue, the status map with each server's last
 * online answer, the ping in chunks the native side accepts, the filters and
 * mode tabs of the popular list, the monogram icons and the status texts.
 * Everything a server reports is kept only in the types the page shows, and a
 * favicon only as a PNG data URL.
 */
import { formatTimeSince } from '../format';
import { isPngDataUrl } from '../settings/local-prefs';
import { GAME_MODES, POPULAR_SERVERS } from './catalog';

export interface ServerRow {
  name: string;
  address: string;
  about?: string;
  modes: readonly string[];
  tags: readonly string[];
  offline?: boolean;
  featured: boolean;
}

export interface PingResult {
  online: boolean;
  players: number | null;
  max: number | null;
  version: string | null;
  motd: string;
  favicon: string | null;
  latency: number | null;
  checked: string | null;
  error: string;
}

export interface ServerStatus extends PingResult {
  /** The latest result of this address that was online. */
  lastOnline: PingResult | null;
}

export type StatusMap = Readonly<Record<string, ServerStatus>>;

/** The native side answers at most this many addresses per call. */
export const PING_CHUNK = 60;
/** How often the visible page checks again, and how much sooner than that a check counts as due. */
export const REFRESH_MS = 60_000;
export const REFRESH_DUE_MS = 59_500;

export const POPULAR_ROWS: readonly ServerRow[] = POPULAR_SERVERS.map((server) => ({
  name: server.name,
  address: server.address,
  about: server.about,
  modes: server.modes,
  tags: server.modes,
  ...(server.offline === undefined ? {} : { offline: server.offline }),
  featured: true,
}));

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const count = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

/** The user's rows of a `servers`, `serverAdd` or `serverRemove` reply; entries without a text address are skipped. */
export function customRows(reply: unknown): ServerRow[] | null {
  if (!isRecord(reply) || !Array.isArray(reply.custom)) return null;
  return reply.custom.flatMap((entry): ServerRow[] => {
    if (!isRecord(entry) || typeof entry.address !== 'string' || entry.address === '') return [];
    const name = typeof entry.name === 'string' && entry.name.trim() !== '' ? entry.name : entry.address;
    return [{ name, address: entry.address, modes: [], tags: [], featured: false }];
  });
}

export function readPingResult(value: unknown): PingResult | null {
  if (!isRecord(value)) return null;
  return {
    online: value.online === true,
    players: count(value.players),
    max: count(value.max),
    version: text(value.version),
    motd: text(value.motd) ?? '',
    favicon: isPngDataUrl(value.favicon) ? value.favicon : null,
    latency: count(value.latency),
    checked: text(value.checked),
    error: text(value.error) ?? '',
  };
}

/**
 * The map with every member of a `serverPing` reply merged in. An online result becomes its own
 * "lastOnline"; an offline one keeps the previous "lastOnline", or takes the previous result when
 * that was online.
 */
export function mergeStatuses(map: StatusMap, reply: unknown): StatusMap {
  if (!isRecord(reply)) return map;
  const next: Record<string, ServerStatus> = { ...map };
  for (const [address, value] of Object.entries(reply)) {
    const result = readPingResult(value);
    if (!result) continue;
    const previous = next[address];
    let lastOnline: PingResult | null;
    if (result.online) lastOnline = result;
    else if (previous?.online) lastOnline = withoutLastOnline(previous);
    else lastOnline = previous?.lastOnline ?? null;
    next[address] = { ...result, lastOnline };
  }
  return next;
}

function withoutLastOnline(status: ServerStatus): PingResult {
  const { lastOnline: _dropped, ...result } = status;
  return result;
}

/**
 * Pings `addresses` in chunks of at most PING_CHUNK, one call after another, handing each reply
 * on as it arrives. A failed call ends the run with its failure; the replies before it stay merged.
 */
export async function pingInChunks(
  addresses: readonly string[],
  call: (chunk: string[]) => Promise<unknown>,
  onReply: (reply: unknown) => void,
): Promise<void> {
  for (let start = 0; start < addresses.length; start += PING_CHUNK) {
    onReply(await call(addresses.slice(start, start + PING_CHUNK)));
  }
}

/** Whether a check is due: none has completed yet, or the last one is about a minute old. */
export function pingDue(lastPing: number | null, now: number): boolean {
  return lastPing === null || now - lastPing >= REFRESH_DUE_MS;
}

export type ServerSort = 'players' | 'name';

export interface PopularFilter {
  mode: string;
  offlineOnly: boolean;
  search: string;
  sort: ServerSort;
}

export const ALL_MODES = 'All';

function playerCount(statuses: StatusMap, address: string): number {
  const status = statuses[address];
  return status?.online && status.players !== null ? status.players : -1;
}

/** The popular rows the list shows, in their order. */
export function popularShown(rows: readonly ServerRow[], filter: PopularFilter, statuses: StatusMap, locale?: string): ServerRow[] {
  const search = filter.search.trim().toLowerCase();
  const kept = rows.filter(
    (row) =>
      (filter.mode === ALL_MODES || row.modes.includes(filter.mode)) &&
      (!filter.offlineOnly || row.offline === true) &&
      (search === '' || [row.name, row.address, ...row.tags].some((value) => value.toLowerCase().includes(search))),
  );
  if (filter.sort === 'name') {
    const collator = new Intl.Collator(locale);
    return kept.sort((a, b) => collator.compare(a.name, b.name));
  }
  // A stable sort: rows of equal counts keep their list order.
  return kept.sort((a, b) => playerCount(statuses, b.address) - playerCount(statuses, a.address));
}

export interface ModeTab {
  id: string;
  label: string;
  blurb: string;
  count: number;
  countText: string;
}

export interface ModeTabs {
  tabs: ModeTab[];
  /** The expand or collapse toggle's text; null when every tab fits. */
  toggle: string | null;
}

export const MODE_TABS_SHOWN = 9;

const serversWord = (n: number) => `${n} ${n === 1 ? 'server' : 'servers'}`;

/** "All modes" and the modes that have rows passing the offline filter; the first nine unless expanded. */
export function modeTabs(rows: readonly ServerRow[], offlineOnly: boolean, selected: string, expanded: boolean): ModeTabs {
  const passing = rows.filter((row) => !offlineOnly || row.offline === true);
  const all: ModeTab = { id: ALL_MODES, label: 'All modes', blurb: '', count: passing.length, countText: `${passing.length} servers` };
  const modes = GAME_MODES.flatMap((mode): ModeTab[] => {
    const n = passing.filter((row) => row.modes.includes(mode.id)).length;
    return n === 0 ? [] : [{ id: mode.id, label: mode.id, blurb: mode.blurb, count: n, countText: serversWord(n) }];
  });
  const extra = modes.length - MODE_TABS_SHOWN;
  if (extra <= 0) return { tabs: [all, ...modes], toggle: null };
  if (expanded) return { tabs: [all, ...modes], toggle: 'Show fewer modes' };
  const shown = modes.filter((tab, index) => index < MODE_TABS_SHOWN || tab.id === selected);
  return { tabs: [all, ...shown], toggle: `Show ${extra} more modes` };
}

export interface Monogram {
  /** Up to two letters or digits; "" means the generic server icon. */
  letters: string;
  hue: number;
}

export function monogram(name: string): Monogram {
  let h = 7;
  for (const character of name) h = (h * 31 + character.charCodeAt(0)) % 4_294_967_296;
  return { letters: name.replace(/[^A-Za-z0-9]/g, '').slice(0, 2), hue: 8 + (h % 40) };
}

/** The icon picture: the status' favicon, else the last online one's; null for the monogram. */
export function serverFavicon(status: ServerStatus | undefined): string | null {
  return status?.favicon ?? status?.lastOnline?.favicon ?? null;
}

export interface StatusText {
  text: string;
  title?: string;
  tone: 'none' | 'online' | 'offline';
}

export function statusText(status: ServerStatus | undefined, checking: boolean, now: number = Date.now()): StatusText {
  if (!status) return { text: checking ? 'Checking…' : 'Not checked', tone: 'none' };
  if (status.online) return { text: `Online · ${status.latency ?? 0} ms`, tone: 'online' };
  const seen = status.lastOnline?.checked;
  return { text: seen ? `No answer · seen ${formatTimeSince(seen, now)}` : 'No answer', title: status.error, tone: 'offline' };
}

/** The facts of a row: the current online answer's, else the last online answer's. */
export function lastFacts(status: ServerStatus | undefined): PingResult | null {
  if (!status) return null;
  return status.online ? status : status.lastOnline;
}
