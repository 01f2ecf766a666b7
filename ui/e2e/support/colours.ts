/** Colours as the page computes them, and the contrast between two of them. */
import type { Locator } from 'playwright-core';

export type Rgb = [number, number, number];

/**
 * The background a viewer sees behind an element: its own computed
 * background colour, or that of its nearest ancestor with one.
 */
export async function backgroundOf(element: Locator): Promise<Rgb> {
  const text = await element.evaluate((start) => {
    for (let node: Element | null = start; node; node = node.parentElement) {
      const colour = getComputedStyle(node).backgroundColor;
      if (colour !== 'transparent' && !/rgba\([^)]*,\s*0\)$/.test(colour)) return colour;
    }
    return 'rgb(255, 255, 255)';
  });
  return parseRgb(text);
}

/** The computed text colour of an element. */
export async function colourOf(element: Locator): Promise<Rgb> {
  return parseRgb(await element.evaluate((node) => getComputedStyle(node).color));
}

function parseRgb(text: string): Rgb {
  const match = /rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(text);
  if (!match) throw new Error(`e2e: not an rgb colour: ${text}`);
  return [Number(match[1]), Number(match[2]), Number(match[3])];
}

function luminance([r, g, b]: Rgb): number {
  const linear = (v: number) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

/** The contrast ratio of two colours, 1 to 21. */
export function contrast(a: Rgb, b: Rgb): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}
