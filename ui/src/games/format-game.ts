/**
 * How the game pages word a game: its loader, the Java its version needs, the
 * era a version belongs to, its memory and its version type. Pure; sizes,
 * speeds, times and play time are in ../format.ts.
 */
import { loaderWord } from '../frame/tray-status';
import { loaderText } from '../format';

export type LoaderKind = 'vanilla' | 'fabric' | 'quilt';

/** The versions the create sheet offers first, in this order. */
export const POPULAR_VERSIONS: readonly string[] = ['26.3', '1.21.4', '1.20.1', '1.19.4', '1.18.2', '1.16.5', '1.12.2', '1.8.9', '1.7.10'];

/** No loader is Vanilla, a loader text beginning "quilt:" is Quilt, any other (a bare loader version included) Fabric. */
export function loaderKind(loader: string | null): LoaderKind {
  return loaderWord(loader).toLowerCase() as LoaderKind;
}

/** The loader's own version: the text after "fabric:" or "quilt:", or the whole text of a bare loader version. */
export function loaderVersion(loader: string | null): string {
  if (!loader) return '';
  const colon = /^(fabric|quilt):/.exec(loader);
  return colon ? loader.slice(colon[0].length) : loader;
}

/** "Fabric 0.16.9", "Quilt 0.27.1" or "Vanilla". */
export function loaderLabel(loader: string | null): string {
  return loaderText(loader);
}

/** "Fabric 0.16.9 · Minecraft 1.21.4" or "Vanilla · Minecraft 1.21.4". */
export function loaderAndVersion(loader: string | null, version: string): string {
  return `${loaderLabel(loader)} · Minecraft ${version}`;
}

const RELEASE_NUMBER = /^(\d+)\.(\d+)(?:\.(\d+))?$/;

/**
 * The Java major a game version needs, for versions written major.minor or
 * major.minor.patch in digits; null for anything else (snapshots, pre-releases)
 * and for majors between 2 and 25, which have no releases.
 */
export function guessJavaMajor(version: string): number | null {
  const match = RELEASE_NUMBER.exec(version);
  if (!match) return null;
  const major = Number(match[1]);
  const minor = Number(match[2]);
  const patch = Number(match[3] ?? '0');
  if (major >= 26) return 25;
  if (major !== 1) return null;
  if (minor <= 16) return 8;
  if (minor === 17) return 16;
  if (minor <= 19 || (minor === 20 && patch <= 4)) return 17;
  return 21;
}

export const EARLY_ERA = '1.0.x – 1.6.x · Early Releases';
export const CLASSIC_ERA = '1.7.x – 1.12.x · Classic Golden Era';

const ERAS: ReadonlyArray<[prefixes: readonly string[], label: string]> = [
  [['26.'], '26.x Era'],
  [['1.21'], '1.21.x · Tricky Trials'],
  [['1.20'], '1.20.x · Trails & Tales'],
  [['1.19'], '1.19.x · Wild Update'],
  [['1.18'], '1.18.x · Caves & Cliffs II'],
  [['1.17'], '1.17.x · Caves & Cliffs I'],
  [['1.16'], '1.16.x · Nether Update'],
  [['1.15', '1.14', '1.13'], '1.13.x – 1.15.x · Modern Vanilla'],
  [['1.7', '1.8', '1.9', '1.10', '1.11', '1.12'], CLASSIC_ERA],
];

/** The era group of a version id: the first era one of whose prefixes the id begins with; snapshots fall among the early releases. */
export function versionEraLabel(id: string): string {
  return ERAS.find(([prefixes]) => prefixes.some((prefix) => id.startsWith(prefix)))?.[1] ?? EARLY_ERA;
}

/** Megabytes as gigabytes: "4 GB", "1.5 GB". */
export function formatMemory(mb: number): string {
  const gb = mb / 1024;
  return `${Number.isInteger(gb) ? gb : gb.toFixed(1)} GB`;
}

/** "Alpha" and "Beta" for the old types, else the type with a capital first letter. */
export function versionTypeLabel(type: string): string {
  if (type === 'old_alpha') return 'Alpha';
  if (type === 'old_beta') return 'Beta';
  return type.charAt(0).toUpperCase() + type.slice(1);
}
