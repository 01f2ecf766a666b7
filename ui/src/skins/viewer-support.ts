/**
 * What both 3-D players need from the page: the motion state as a React
 * value, and textures handed to the viewer as object URLs rather than data
 * URLs (the viewer loads them as images; a blob address keeps a long data
 * URL out of the image loader and works under the window's policy).
 */
import { useSyncExternalStore } from 'react';
import type { MotionState } from '../motion/motion';
import { useServices } from '../frame/services';
import { isPngDataUrl } from '../settings/local-prefs';

export function useMotionState(): MotionState {
  const { motion } = useServices();
  return useSyncExternalStore(motion.subscribe, () => motion.state, () => motion.state);
}

/** A PNG data URL as an object URL (revoke it when done); any other source unchanged. */
export function textureAddress(source: string): { url: string; revoke(): void } {
  if (!isPngDataUrl(source)) return { url: source, revoke: () => {} };
  const bytes = Uint8Array.from(atob(source.slice(source.indexOf(',') + 1)), (char) => char.charCodeAt(0));
  const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
  return { url, revoke: () => URL.revokeObjectURL(url) };
}

/** Fetches a built-in image and returns it as a PNG data URL; a data URL is returned as it is. */
export async function asDataUrl(source: string): Promise<string> {
  if (source.startsWith('data:')) return source;
  const response = await fetch(source);
  if (!response.ok) throw new Error('Could not read the built-in look.');
  const bytes = new Uint8Array(await response.arrayBuffer());
  let binary = '';
  for (let index = 0; index < bytes.length; index += 0x8000) binary += String.fromCharCode(...bytes.subarray(index, index + 0x8000));
  return `data:image/png;base64,${btoa(binary)}`;
}
