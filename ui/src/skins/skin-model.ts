/**
 * The skin studio's rules without any drawing: the built-in looks, the look
 * and its baseline, the cape choices, the payloads of the ops, the state
 * badge and the rectangles of the front thumbnails. Every picture read from a
 * reply passes `isPngDataUrl` or counts as no picture.
 */
import { isPngDataUrl } from '../settings/local-prefs';

export type Variant = 'classic' | 'slim';

export interface Look {
  /** A PNG data URL or a built-in image path under /wardrobe/. */
  skin: string;
  variant: Variant;
  name: string;
}

export interface BuiltInLook extends Look {
  id: string;
}

export const BUILT_IN_LOOKS: readonly BuiltInLook[] = [
  { id: 'tolm-field', name: 'TOLM Field', skin: '/wardrobe/tolm-field.png', variant: 'classic' },
  { id: 'classic-steve', name: 'Steve', skin: '/wardrobe/steve.png', variant: 'classic' },
  { id: 'classic-alex', name: 'Alex', skin: '/wardrobe/alex.png', variant: 'slim' },
];

export const INITIAL_LOOK: Look = BUILT_IN_LOOKS[0] as BuiltInLook;
export const TOLM_CAPE_IMAGE = '/wardrobe/tolm-cape.png';
export const FALLBACK_SKIN = '/wardrobe/steve.png';

/** "none", "tolm" or the id of an owned cape. */
export type CapeChoice = string;

export interface WardrobeCape {
  active: boolean;
  id: string | null;
  name: string | null;
  texture: string;
}

export function isBuiltInImage(skin: string): boolean {
  return BUILT_IN_LOOKS.some((look) => look.skin === skin) || skin === TOLM_CAPE_IMAGE;
}

/** A skin the studio may show: a built-in image path or a PNG data URL. */
export function isShowableSkin(skin: unknown): skin is string {
  return typeof skin === 'string' && (isBuiltInImage(skin) || isPngDataUrl(skin));
}

export function isDirty(look: Look, baseline: Look): boolean {
  return look.skin !== baseline.skin || look.variant !== baseline.variant || look.name !== baseline.name;
}

export function stateBadge(appliedHere: boolean, dirty: boolean): string {
  if (appliedHere) return dirty ? 'On your Microsoft account · not saved in TOLM' : 'Saved in TOLM · on your Microsoft account';
  return dirty ? 'Preview · not saved' : 'Saved in TOLM';
}

function readVariant(value: unknown): Variant {
  return value === 'slim' ? 'slim' : 'classic';
}

/** The look and cape choice a `skinStudio` answer opens with; null when it holds no usable look. */
export function lookFromStudio(reply: unknown): { look: Look; cape: CapeChoice } | null {
  if (typeof reply !== 'object' || reply === null) return null;
  const record = reply as Record<string, unknown>;
  if (!isPngDataUrl(record.skin)) return null;
  const name = typeof record.name === 'string' && record.name !== '' ? record.name : 'Saved look';
  return { look: { skin: record.skin, variant: readVariant(record.variant), name }, cape: record.cape === true ? 'tolm' : 'none' };
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The last component of a path, for naming an imported file. */
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() ?? '';
}

/** The look of a `skinImport` or `skinOnline` answer, named by the answer, else `fallbackName`, else "Custom skin"; null without a PNG. */
export function lookFromReply(reply: unknown, fallbackName: string): Look | null {
  if (typeof reply !== 'object' || reply === null) return null;
  const record = reply as Record<string, unknown>;
  if (!isPngDataUrl(record.skin)) return null;
  return { skin: record.skin, variant: readVariant(record.variant), name: textOf(record.name) || fallbackName || 'Custom skin' };
}

export interface Wardrobe {
  capes: WardrobeCape[];
  skin: string | null;
  variant: Variant;
}

/** A `skinWardrobe` answer; capes without a PNG texture are dropped, names are kept as sent. */
export function readWardrobe(reply: unknown): Wardrobe {
  const record = typeof reply === 'object' && reply !== null ? (reply as Record<string, unknown>) : {};
  const capes = Array.isArray(record.capes) ? record.capes : [];
  return {
    capes: capes.flatMap((cape): WardrobeCape[] => {
      if (typeof cape !== 'object' || cape === null) return [];
      const item = cape as Record<string, unknown>;
      if (!isPngDataUrl(item.texture)) return [];
      return [
        {
          active: item.active === true,
          id: typeof item.id === 'string' ? item.id : null,
          name: typeof item.name === 'string' ? item.name : null,
          texture: item.texture,
        },
      ];
    }),
    skin: isPngDataUrl(record.skin) ? record.skin : null,
    variant: readVariant(record.variant),
  };
}

export interface CapeOption {
  value: CapeChoice;
  label: string;
  badge?: string;
}

/** The cape control's entries; an owned cape without an id cannot be chosen and is left out. */
export function capeOptions(owned: readonly WardrobeCape[]): CapeOption[] {
  return [
    { value: 'none', label: 'No cape' },
    { value: 'tolm', label: 'TOLM Signature', badge: 'preview only' },
    ...owned.flatMap((cape) =>
      cape.id === null ? [] : [{ value: cape.id, label: cape.name ?? 'Owned cape', ...(cape.active ? { badge: 'Active' } : {}) }],
    ),
  ];
}

/** The cape texture the viewer shows for a choice; null for none. */
export function capeImage(choice: CapeChoice, owned: readonly WardrobeCape[]): string | null {
  if (choice === 'tolm') return TOLM_CAPE_IMAGE;
  return owned.find((cape) => cape.id === choice && choice !== 'none')?.texture ?? null;
}

/** The choice kept when the selected account changes: only "tolm" and "none" survive. */
export function choiceAfterAccountChange(choice: CapeChoice): CapeChoice {
  return choice === 'tolm' ? 'tolm' : 'none';
}

export interface SkinPayload {
  skin: string;
  variant: Variant;
  cape: CapeChoice;
}

export function skinPayload(skinDataUrl: string, variant: Variant, cape: CapeChoice): SkinPayload {
  return { skin: skinDataUrl, variant, cape };
}

/** `capeApply`'s argument: the empty id hides the cape. */
export function capeApplyArgs(choice: CapeChoice): { id: string } {
  return { id: choice === 'none' ? '' : choice };
}

/** One draw of a thumbnail: [source x, source y, width, height, target x, target y] in 64-wide texture pixels. */
export interface ThumbnailPart {
  rect: [number, number, number, number, number, number];
  mirrored: boolean;
}

/** The front faces a texture of `width` × `height` draws into the 16 × 32 thumbnail, in drawing order. */
export function thumbnailParts(width: number, height: number, variant: Variant): ThumbnailPart[] {
  const a = variant === 'slim' ? 3 : 4;
  const part = (rect: ThumbnailPart['rect'], mirrored = false): ThumbnailPart => ({ rect, mirrored });
  const base = [
    part([8, 8, 8, 8, 4, 0]),
    part([20, 20, 8, 12, 4, 8]),
    part([44, 20, a, 12, 4 - a, 8]),
    part([4, 20, 4, 12, 4, 20]),
  ];
  if (height * 2 <= width) {
    return [...base, part([44, 20, a, 12, 12, 8], true), part([4, 20, 4, 12, 8, 20], true), part([40, 8, 8, 8, 4, 0])];
  }
  return [
    ...base,
    part([36, 52, a, 12, 12, 8]),
    part([20, 52, 4, 12, 8, 20]),
    part([40, 8, 8, 8, 4, 0]),
    part([20, 36, 8, 12, 4, 8]),
    part([44, 36, a, 12, 4 - a, 8]),
    part([52, 52, a, 12, 12, 8]),
    part([4, 36, 4, 12, 4, 20]),
    part([4, 52, 4, 12, 8, 20]),
  ];
}
