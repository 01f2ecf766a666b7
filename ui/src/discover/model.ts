/** Discover's records as the native side answers them, and the rules the view applies to them. */
import { failureReason } from '../platform/platform';
import type { DiscoverFilters } from '../settings/local-prefs';
import type { Game } from '../state/snapshot';

export type Provider = 'modrinth' | 'curseforge';
export type Kind = DiscoverFilters['kind'];

export interface SearchHit {
  author: string | null;
  categories: string[];
  description: string | null;
  downloads: number | null;
  follows: number | null;
  icon: string | null;
  id: string | null;
  kind: string;
  provider: Provider;
  slug: string;
  title: string;
  updated: string | null;
  url: string | null;
}

export interface SearchReply {
  hits?: SearchHit[];
  total?: number;
}

export interface CategoryEntry {
  group: string;
  id: string;
  label: string;
}

export interface ContentVersion {
  blocked?: boolean;
  date: string | null;
  id: string;
  loaders: string[];
  number: string;
  type: string;
}

export interface ProjectPage {
  /** The provider's identifier of the project, which the installed set holds. */
  id?: string | null;
  author?: string | null;
  body: string;
  categories: string[];
  description: string | null;
  downloads: number | null;
  gallery: Array<{ title: string | null; url: string }>;
  license: string | null;
  links: { discord: string | null; issues: string | null; source: string | null; wiki: string | null };
  title: string;
  updated: string | null;
}

export interface InstalledItem {
  provider: string;
  project: string;
}

/** One file of `discoverPlan`'s reply. */
export interface PlanEntry {
  title: string;
  dependency: boolean;
  destination: string;
  present: boolean;
  size: number;
}

export interface Plan {
  files: PlanEntry[];
  notes: string[];
  total: number;
}

/** One row of `discoverUpdates`' reply. */
export interface UpdateEntry {
  path: string;
  title?: string | null;
  icon?: string | null;
  current?: string | null;
  latest?: string | null;
  versionId?: string | null;
}

/** One row of the `content` reply: a file of a game's content folders. */
export interface ContentEntry {
  path: string;
  name: string;
  kind: string;
  enabled: boolean;
}

export const KIND_TABS: ReadonlyArray<[Kind, string]> = [
  ['mod', 'Mods'],
  ['modpack', 'Modpacks'],
  ['resourcepack', 'Resource & texture packs'],
  ['shader', 'Shaders'],
];

export const SORT_LABELS: ReadonlyArray<[DiscoverFilters['sort'], string]> = [
  ['relevance', 'Relevance'],
  ['downloads', 'Most downloaded'],
  ['follows', 'Most followed'],
  ['updated', 'Recently updated'],
  ['newest', 'Newest'],
];

export const LOADER_CHOICES: ReadonlyArray<[DiscoverFilters['loader'], string]> = [
  ['', 'Any loader'],
  ['fabric', 'Fabric'],
  ['quilt', 'Quilt'],
  ['forge', 'Forge'],
  ['neoforge', 'NeoForge'],
];

export const PROVIDER_NAMES: Record<Provider, string> = { modrinth: 'Modrinth', curseforge: 'CurseForge' };

export const PERFORMANCE_PACK: ReadonlyArray<[slug: string, name: string]> = [
  ['sodium', 'Sodium'],
  ['lithium', 'Lithium'],
  ['ferrite-core', 'FerriteCore'],
  ['immediatelyfast', 'ImmediatelyFast'],
  ['entityculling', 'Entity Culling'],
  ['modernfix', 'ModernFix'],
];

export const MODRINTH_CATEGORY_LIMIT = 8;

const GROUP_LEGENDS: Record<string, string> = {
  categories: 'Categories',
  features: 'Features',
  resolutions: 'Resolution',
  'performance impact': 'Performance impact',
};

const LOADER_NAMES = new Set(['fabric', 'quilt', 'forge', 'neoforge', 'minecraft']);

export function groupLegend(group: string): string {
  return GROUP_LEGENDS[group] ?? group;
}

export function loaderName(game: Pick<Game, 'loader'>): string {
  if (!game.loader) return 'Vanilla';
  return game.loader.startsWith('quilt:') ? 'Quilt' : 'Fabric';
}

/** Mods and shaders need a loader; a game without one blocks them. */
export function isVanillaFor(game: Pick<Game, 'loader'> | null, kind: Kind): boolean {
  return game !== null && !game.loader && (kind === 'mod' || kind === 'shader');
}

/** The sources searched: "both" falls back to Modrinth alone until CurseForge is connected. */
export function effectiveSources(source: DiscoverFilters['source'], curseforge: boolean): Provider[] {
  if (source === 'both') return curseforge ? ['modrinth', 'curseforge'] : ['modrinth'];
  return [source];
}

/** A category choice: Modrinth adds at the end (at most 8) or removes; CurseForge keeps one. */
export function toggleCategory(chosen: readonly string[], id: string, provider: Provider): string[] {
  if (provider === 'curseforge') return chosen.includes(id) ? [] : [id];
  if (chosen.includes(id)) return chosen.filter((item) => item !== id);
  return chosen.length >= MODRINTH_CATEGORY_LIMIT ? [...chosen] : [...chosen, id];
}

/** The groups in order of their first appearance, each with its entries. */
export function categoryGroups(entries: readonly CategoryEntry[]): Array<[group: string, entries: CategoryEntry[]]> {
  const groups = new Map<string, CategoryEntry[]>();
  for (const entry of entries) {
    const list = groups.get(entry.group);
    if (list) list.push(entry);
    else groups.set(entry.group, [entry]);
  }
  return [...groups];
}

/** The first release that is not blocked, else the first version that is not blocked. */
export function recommendedVersion(versions: readonly ContentVersion[]): ContentVersion | null {
  const open = versions.filter((version) => !version.blocked);
  return open.find((version) => version.type === 'release') ?? open[0] ?? null;
}

export function hitKey(hit: { provider: string; id: string | null }): string {
  return `${hit.provider}:${hit.id ?? ''}`;
}

export function installedKey(item: InstalledItem): string {
  return `${item.provider}:${item.project}`;
}

/** The categories a card shows: the first two that are not loader names. */
export function cardCategories(categories: readonly string[]): string[] {
  return categories.filter((name) => !LOADER_NAMES.has(name)).slice(0, 2);
}

export function factCategories(categories: readonly string[]): string {
  const names = categories.filter((name) => !LOADER_NAMES.has(name));
  return names.length === 0 ? 'None' : names.join(', ');
}

/** The toast after the performance pack. */
export function packToast(added: readonly string[], skipped: readonly string[], game: string): string {
  if (added.length === 0) return `Nothing new to add. ${skipped.join(', ')}.`;
  const text = `Added ${added.join(', ')} to ${game}.`;
  return skipped.length === 0 ? text : `${text} Skipped: ${skipped.join(', ')}.`;
}

/**
 * How a skipped pack project is listed, by the kind of its install's failure: already installed,
 * no build for the game's version, or for any other failure (offline, a project the provider
 * no longer has) the failure's own text.
 */
export function packSkip(name: string, failure: unknown, gameVersion: string): string {
  const reason = failureReason(failure);
  if (reason === 'already-present') return `${name} (already installed)`;
  if (reason === 'no-fitting-version') return `${name} (no build for ${gameVersion})`;
  return `${name} (${messageOf(failure)})`;
}

/** "1 result", "{n} results". */
export function resultsText(total: number): string {
  return total === 1 ? '1 result' : `${total} results`;
}

export function messageOf(value: unknown): string {
  return value instanceof Error ? value.message : String(value);
}
