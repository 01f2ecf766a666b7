/**
 * The player's own Home picture: a PNG, JPEG or WebP file of at most
 * 20,971,520 bytes, scaled to fit 1800 × 900 and kept as a JPEG data URL of
 * quality 0.86 under `tolm_home_image`.
 */
import type { Prefs } from '../platform/prefs';
import { LOCAL_PREFS, readPref, writePref } from './local-prefs';

export const PICTURE_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const;
export const PICTURE_MAX_BYTES = 20_971_520;
export const PICTURE_BOX = { width: 1800, height: 900 } as const;
export const PICTURE_QUALITY = 0.86;

export const PICTURE_MESSAGES = {
  type: 'Choose a PNG, JPEG or WebP picture.',
  size: 'That picture is larger than 20 MB. Choose a smaller one.',
  unreadable: 'TOLM couldn’t read that picture. Choose another one.',
  unstored: 'The picture couldn’t be saved: the page’s storage is full or locked.',
} as const;

/** The message that refuses a chosen file before it is read, or null when it may be read. */
export function pictureRefusal(file: { type: string; size: number }): string | null {
  if (!(PICTURE_TYPES as readonly string[]).includes(file.type)) return PICTURE_MESSAGES.type;
  if (file.size > PICTURE_MAX_BYTES) return PICTURE_MESSAGES.size;
  return null;
}

/** The size a picture is drawn at: scaled down, keeping its shape, to fit the box; never enlarged. */
export function fittedSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, PICTURE_BOX.width / width, PICTURE_BOX.height / height);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** The file drawn at its fitted size as a JPEG data URL. */
export async function encodePicture(file: Blob): Promise<string> {
  const bitmap = await createImageBitmap(file);
  try {
    const size = fittedSize(bitmap.width, bitmap.height);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('no 2d context');
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    return canvas.toDataURL('image/jpeg', PICTURE_QUALITY);
  } finally {
    bitmap.close();
  }
}

/**
 * Stores the picture and makes it the Home scene; a message when it cannot
 * be read or stored (then the stored picture and scene stay as they were).
 */
export async function storePicture(prefs: Prefs, file: File, encode: (file: Blob) => Promise<string> = encodePicture): Promise<string | null> {
  const refusal = pictureRefusal(file);
  if (refusal) return refusal;
  let picture: string;
  try {
    picture = await encode(file);
  } catch {
    return PICTURE_MESSAGES.unreadable;
  }
  const before = prefs.get(LOCAL_PREFS.homeImage.key);
  writePref(prefs, LOCAL_PREFS.homeImage, picture);
  // The storage drops a write it cannot keep without a word; reading it back tells.
  if (readPref(prefs, LOCAL_PREFS.homeImage) !== picture) {
    if (before === null) prefs.remove(LOCAL_PREFS.homeImage.key);
    else prefs.set(LOCAL_PREFS.homeImage.key, before);
    return PICTURE_MESSAGES.unstored;
  }
  writePref(prefs, LOCAL_PREFS.homeScene, 'custom');
  return null;
}
