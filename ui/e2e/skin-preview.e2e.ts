/**
 * The studio's 3-D preview in a browser with software WebGL (Debian's
 * SwiftShader), its text without WebGL, and the built-in cape the page serves.
 * Screenshots are kept in test-results/ as artifacts.
 */
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { desktop } from './support/desktop';
import { snapshotRecord } from './support/fixtures';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from './support/global-setup';
import { decodePng } from './support/png';

const ARTIFACTS = fileURLToPath(new URL('../test-results/', import.meta.url));
const CAPE = fileURLToPath(new URL('../public/wardrobe/tolm-cape.png', import.meta.url));
const NO_WEBGL = 'The 3D preview needs WebGL. Your texture can still be imported, saved and applied.';

const REPLIES = { snapshot: { ok: snapshotRecord() }, skinStudio: { ok: null } };

let webgl: Browser;

beforeAll(async () => {
  webgl = await chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: [...CHROMIUM_ARGS.filter((arg) => arg !== '--disable-gpu'), '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
  });
});

afterAll(async () => {
  await webgl?.close();
});

async function openSkins(page: Page) {
  await page.keyboard.press('Alt+5');
  await page.getByRole('heading', { level: 1, name: 'Skins' }).waitFor();
}

/** Pixels of the middle third of the canvas's screenshot that differ clearly from its corner (the background). */
function drawnPixels(png: Buffer): number {
  const { width, height, rgba } = decodePng(png);
  const background = [rgba[0], rgba[1], rgba[2]] as number[];
  let drawn = 0;
  for (let y = Math.floor(height / 6); y < Math.floor((5 * height) / 6); y++) {
    for (let x = Math.floor(width / 3); x < Math.floor((2 * width) / 3); x++) {
      const at = (y * width + x) * 4;
      const distance = [0, 1, 2].reduce((sum, channel) => sum + Math.abs((rgba[at + channel] as number) - (background[channel] as number)), 0);
      if (distance > 40) drawn++;
    }
  }
  return drawn;
}

function keep(name: string, png: Buffer) {
  mkdirSync(ARTIFACTS, { recursive: true });
  writeFileSync(`${ARTIFACTS}${name}.png`, png);
}

describe('the 3-D preview', () => {
  it('draws the player in software WebGL, and Back shows another picture than Front', async () => {
    const { page } = await desktop({ replies: REPLIES }, { browser: webgl });
    await openSkins(page);
    const canvas = page.getByLabel('3D skin preview');
    await canvas.waitFor();
    let front: Buffer = Buffer.alloc(0);
    await expect
      .poll(async () => {
        front = await canvas.screenshot();
        return drawnPixels(front);
      })
      .toBeGreaterThan(2000);
    keep('skin-preview-front', front);

    await page.getByRole('button', { name: 'Back', exact: true }).click();
    let back: Buffer = Buffer.alloc(0);
    await expect
      .poll(async () => {
        back = await canvas.screenshot();
        return drawnPixels(back) > 2000 && !back.equals(front);
      })
      .toBe(true);
    keep('skin-preview-back', back);
  });

  it('says the preview needs WebGL when the browser has none', async () => {
    const { page } = await desktop({ replies: REPLIES });
    await page.addInitScript(() => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
        if (kind === 'webgl' || kind === 'webgl2' || kind === 'experimental-webgl') return null;
        return (original as (...args: unknown[]) => unknown).call(this, kind, ...rest);
      } as typeof original;
    });
    await page.reload();
    await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
    await openSkins(page);
    await page.getByText(NO_WEBGL).waitFor();
    keep('skin-preview-no-webgl', await page.screenshot());
    // The studio still works without the preview.
    expect(await page.getByRole('button', { name: 'Choose PNG file…' }).isEnabled()).toBe(true);
  });

  it('serves the built-in cape byte for byte as committed', async () => {
    const response = await fetch(`${inject('pageOrigin')}/wardrobe/tolm-cape.png`);
    expect(response.status).toBe(200);
    expect(Buffer.from(await response.arrayBuffer()).equals(readFileSync(CAPE))).toBe(true);
  });
});
