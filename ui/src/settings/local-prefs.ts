/**
 * Every local preference of the page: its key, the values it takes, its
 * default and how a stored text reads back. A stored text that is not one of
 * a key's values reads as that key's default, so nothing a hand-edited or
 * older storage holds can reach the page unchecked. Values later used as
 * images are accepted only as well-formed PNG or JPEG data URLs.
 */
import { MUSIC_LINKS_KEY, MUSIC_LINKS_LIMIT, readSavedLinks, type SavedMusicLink } from '../music/links';
import type { Prefs } from '../platform/prefs';

export interface PrefKey<T> {
  readonly key: string;
  /** The value a stored text (null: absent or unreadable) reads as; `prefs` for rules that look at another key. */
  read(raw: string | null, prefs: Prefs): T;
  /** The text to store, or null to remove the key. */
  write(value: T): string | null;
}

export function readPref<T>(prefs: Prefs, pref: PrefKey<T>): T {
  return pref.read(prefs.get(pref.key), prefs);
}

export function writePref<T>(prefs: Prefs, pref: PrefKey<T>, value: T): void {
  const text = pref.write(value);
  if (text === null) prefs.remove(pref.key);
  else prefs.set(pref.key, text);
}

function choice<const T extends string>(key: string, values: readonly T[], fallback: T): PrefKey<T> {
  return {
    key,
    read: (raw) => (raw !== null && (values as readonly string[]).includes(raw) ? (raw as T) : fallback),
    write: (value) => value,
  };
}

/** A flag stored as "true" or "false"; `on` says which texts read as on. */
function flag(key: string, on: (raw: string | null) => boolean): PrefKey<boolean> {
  return { key, read: (raw) => on(raw), write: (value) => String(value) };
}

const defaultOn = (raw: string | null) => raw !== 'false';
const defaultOff = (raw: string | null) => raw === 'true';

function json<T>(key: string, fallback: () => T, check: (value: unknown) => T): PrefKey<T> {
  return {
    key,
    read(raw) {
      if (raw === null) return fallback();
      try {
        return check(JSON.parse(raw));
      } catch {
        return fallback();
      }
    },
    write: (value) => JSON.stringify(value),
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const JPEG_SIGNATURE = [0xff, 0xd8, 0xff];
const DATA_URL = /^data:image\/(png|jpeg);base64,([A-Za-z0-9+/]*={0,2})$/;

/**
 * A data URL of a PNG or JPEG picture in standard Base64 whose bytes begin
 * with that format's signature. Anything else (another type, parameters, a
 * character outside Base64, a remote address, markup) is refused, so such a
 * value is safe as an image source and inside a CSS url("…").
 */
export function isImageDataUrl(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  const match = DATA_URL.exec(value);
  const data = match?.[2];
  if (!match || !data || data.length % 4 !== 0) return false;
  let head: string;
  try {
    head = atob(data.slice(0, 12));
  } catch {
    return false;
  }
  const signature = match[1] === 'png' ? PNG_SIGNATURE : JPEG_SIGNATURE;
  return signature.every((byte, index) => head.charCodeAt(index) === byte);
}

/** `isImageDataUrl` for PNG only: the form every skin and cape picture takes. */
export function isPngDataUrl(value: unknown): value is string {
  return isImageDataUrl(value) && value.startsWith('data:image/png;');
}

function imageDataUrl(key: string, check: (value: unknown) => value is string = isImageDataUrl): PrefKey<string | null> {
  return { key, read: (raw) => (check(raw) ? raw : null), write: (value) => value };
}

export const THEMES = ['system', 'light', 'dark', 'oled'] as const;
export type Theme = (typeof THEMES)[number];
export const INTERFACE_SCALES = ['compact', 'default', 'large'] as const;
export type InterfaceScale = (typeof INTERFACE_SCALES)[number];
export const MOTION_SETTINGS = ['system', 'full', 'reduced', 'off'] as const;
export type MotionSetting = (typeof MOTION_SETTINGS)[number];
export const LANGUAGES = ['en-US', 'en-GB', 'de-DE', 'es-ES', 'fr-FR', 'ja-JP'] as const;
export type Language = (typeof LANGUAGES)[number];
export const GAME_MODES = ['minimize', 'tray', 'open'] as const;
export type GameMode = (typeof GAME_MODES)[number];
export const HOME_SCENES = ['animated', 'still', 'custom'] as const;
export type HomeScene = (typeof HOME_SCENES)[number];
export const SCENE_BIOMES = ['auto', 'meadow', 'birch', 'taiga', 'desert', 'cherry', 'shore'] as const;
export const SCENE_TIMES = ['auto', 'dawn', 'day', 'dusk', 'night'] as const;
export const LIBRARY_VIEWS = ['grid', 'list'] as const;
export const LIBRARY_SORTS = ['recent', 'name', 'playtime', 'created'] as const;
export const MUSIC_VISUALIZERS = ['off', 'minimal', 'spectrum'] as const;
export type MusicVisualizer = (typeof MUSIC_VISUALIZERS)[number];
export const MUSIC_SOURCES = ['youtube', 'files', 'pc'] as const;
export type MusicSource = (typeof MUSIC_SOURCES)[number];

export const DEFAULT_SFX_VOLUME = 0.7;

/** The stored volume clamped to 0..1; text that is no number gives the default. */
function readVolume(raw: string | null): number {
  if (raw === null || raw.trim() === '') return DEFAULT_SFX_VOLUME;
  const value = Number(raw);
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : DEFAULT_SFX_VOLUME;
}

export interface DiscoverFilters {
  source: 'modrinth' | 'curseforge' | 'both';
  kind: 'mod' | 'modpack' | 'resourcepack' | 'shader';
  sort: 'relevance' | 'downloads' | 'follows' | 'updated' | 'newest';
  compatible: boolean;
  installed: 'all' | 'hide' | 'only';
  version: string;
  loader: '' | 'fabric' | 'quilt' | 'forge' | 'neoforge';
}

const DISCOVER_DEFAULTS: DiscoverFilters = {
  source: 'modrinth',
  kind: 'mod',
  sort: 'relevance',
  compatible: true,
  installed: 'all',
  version: '',
  loader: '',
};

function oneOf<T extends string>(value: unknown, values: readonly T[], fallback: T): T {
  return typeof value === 'string' && (values as readonly string[]).includes(value) ? (value as T) : fallback;
}

const GAME_VERSION_FILTER = /^[A-Za-z0-9_.-]{0,24}$/;

function readDiscover(value: unknown): DiscoverFilters {
  if (!isRecord(value)) return { ...DISCOVER_DEFAULTS };
  return {
    source: oneOf(value.source, ['modrinth', 'curseforge', 'both'], 'modrinth'),
    kind: oneOf(value.kind, ['mod', 'modpack', 'resourcepack', 'shader'], 'mod'),
    sort: oneOf(value.sort, ['relevance', 'downloads', 'follows', 'updated', 'newest'], 'relevance'),
    compatible: value.compatible !== false,
    installed: oneOf(value.installed, ['all', 'hide', 'only'], value.hideInstalled === true ? 'hide' : 'all'),
    version: typeof value.version === 'string' && GAME_VERSION_FILTER.test(value.version) ? value.version : '',
    loader: oneOf(value.loader, ['', 'fabric', 'quilt', 'forge', 'neoforge'], ''),
  };
}

const YOUTUBE_HOSTS = ['youtube.com', 'www.youtube.com', 'm.youtube.com', 'music.youtube.com', 'youtu.be'];

/** A link on one of YouTube's hosts, written with or without its scheme; "" for anything else. */
function readYoutubeLink(raw: string | null): string {
  if (raw === null) return '';
  const text = raw.trim();
  try {
    const url = new URL(/^[a-z][a-z0-9+.-]*:/i.test(text) ? text : `https://${text}`);
    const secure = url.protocol === 'https:' || url.protocol === 'http:';
    return secure && url.username === '' && url.password === '' && YOUTUBE_HOSTS.includes(url.hostname) ? text : '';
  } catch {
    return '';
  }
}

/** Every local key of the page. */
export const LOCAL_PREFS = {
  theme: choice('tolm_theme', THEMES, 'dark'),
  interfaceScale: choice('tolm_interface_scale', INTERFACE_SCALES, 'default'),
  /** Without a valid setting, motion.ts also looks at the library's reduced-motion preference. */
  motion: choice('tolm_motion', MOTION_SETTINGS, 'system'),
  language: choice('tolm_language', LANGUAGES, 'en-US'),
  closeToTray: flag('tolm_close_to_tray', defaultOff),
  gameMode: choice('tolm_game_mode', GAME_MODES, 'minimize'),
  notifyReleases: flag('tolm_notify_releases', defaultOn),
  notifySnapshots: flag('tolm_notify_snapshots', defaultOff),
  newsSeen: {
    key: 'tolm_news_seen',
    read: (raw) => raw,
    write: (value) => value,
  } as PrefKey<string | null>,
  updateAuto: flag('tolm_update_auto', defaultOn),
  updateLast: {
    key: 'tolm_update_last',
    read(raw) {
      const value = raw === null || raw.trim() === '' ? 0 : Number(raw);
      return Number.isFinite(value) ? value : 0;
    },
    write: (value) => String(value),
  } as PrefKey<number>,
  tourDone: { key: 'tolm_tour_done', read: (raw) => raw === '1', write: (done) => (done ? '1' : null) } as PrefKey<boolean>,
  perfEnabled: flag('tolm_perf_enabled', defaultOff),
  sfxEnabled: flag('tolm_sfx_enabled', (raw) => raw === null || raw === 'true'),
  sfxVolume: { key: 'tolm_sfx_volume', read: readVolume, write: (value) => String(value) } as PrefKey<number>,
  homeScene: {
    key: 'tolm_home_scene',
    read(raw, prefs) {
      const scene = oneOf(raw, HOME_SCENES, 'animated');
      return scene === 'custom' && readPref(prefs, LOCAL_PREFS.homeImage) === null ? 'animated' : scene;
    },
    write: (value) => value,
  } as PrefKey<HomeScene>,
  homeImage: imageDataUrl('tolm_home_image'),
  sceneBiome: choice('tolm_scene_biome', SCENE_BIOMES, 'auto'),
  sceneTime: choice('tolm_scene_time', SCENE_TIMES, 'auto'),
  libraryView: choice('tolm_library_view', LIBRARY_VIEWS, 'grid'),
  librarySort: choice('tolm_library_sort', LIBRARY_SORTS, 'recent'),
  pinnedGames: json<string[]>(
    'tolm_pinned_games',
    () => [],
    (value) => (Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : []),
  ),
  discover: json<DiscoverFilters>('tolm_discover', () => ({ ...DISCOVER_DEFAULTS }), readDiscover),
  music: flag('tolm_music', defaultOn),
  musicSource: {
    key: 'tolm_music_source',
    read: (raw) => (raw === 'spotify' ? 'pc' : oneOf(raw, MUSIC_SOURCES, 'youtube')),
    write: (value) => value,
  } as PrefKey<MusicSource>,
  musicViz: {
    key: 'tolm_music_viz',
    read: (raw) => (raw === 'false' ? 'off' : oneOf(raw, MUSIC_VISUALIZERS, 'spectrum')),
    write: (value) => value,
  } as PrefKey<MusicVisualizer>,
  musicLink: { key: 'tolm_music_link', read: readYoutubeLink, write: (value) => value } as PrefKey<string>,
  /** Read through the music link recognition, so only links of known services and allowed thumbnails load. */
  musicLinks: {
    key: MUSIC_LINKS_KEY,
    read: readSavedLinks,
    write: (value) => JSON.stringify(value.slice(0, MUSIC_LINKS_LIMIT)),
  } as PrefKey<SavedMusicLink[]>,
} satisfies Record<string, PrefKey<unknown>>;

/** The cached skin picture of one account; writing null removes it. */
export function accountSkinPref(accountId: string): PrefKey<string | null> {
  return imageDataUrl(`tolm_skin_${accountId}`, isPngDataUrl);
}
