/** Whether a part of a window screenshot shows something other than one flat colour. */
import type { DecodedPng } from '../support/png';

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The share of the box's pixels that differ clearly (by more than 24 in a
 * channel) from its most common colour: 0 for a box painted in one colour.
 */
export function drawnShare(image: DecodedPng, box: Box): number {
  const x0 = Math.max(0, Math.floor(box.x));
  const y0 = Math.max(0, Math.floor(box.y));
  const x1 = Math.min(image.width, Math.ceil(box.x + box.width));
  const y1 = Math.min(image.height, Math.ceil(box.y + box.height));
  if (x1 <= x0 || y1 <= y0) return 0;
  const counts = new Map<number, number>();
  for (let y = y0; y < y1; y += 1) {
    for (let x = x0; x < x1; x += 1) {
      const at = (y * image.width + x) * 4;
      const colour = (image.rgba[at]! << 16) | (image.rgba[at + 1]! << 8) | image.rgba[at + 2]!;
      counts.set(colour, (counts.get(colour) ?? 0) + 1);
    }
  }
  let common = 0;
  let most = -1;
  for (const [colour, count] of counts) {
    if (count > most) {
      most = count;
      common = colour;
    }
  }
  const channels = [common >> 16, (common >> 8) & 0xff, common & 0xff];
  let differing = 0;
  for (let y = y0; y < y1; y += 1) {
    for (let x = x0; x < x1; x += 1) {
      const at = (y * image.width + x) * 4;
      if (channels.some((value, c) => Math.abs(image.rgba[at + c]! - value) > 24)) differing += 1;
    }
  }
  return differing / ((x1 - x0) * (y1 - y0));
}
