/**
 * The studio's 3-D preview in a browser with software WebGL (Debian's
 * SwiftShader), its text without WebGL, and the built-in cape the page serves.
 * Screenshots are kept in test-results/ as artifacts.
 */
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Locator, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { desktop } from './support/desktop';
import { snapshotRecord } from './support/fixtures';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from './support/global-setup';
import { NO_PROBLEMS } from './support/page';
import { decodePng, pngDataUrl, skinDataUrl, solidPng } from './support/png';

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

/** A screenshot of `target` once the player is drawn in it. */
async function drawnShot(target: Locator): Promise<Buffer> {
  let shot: Buffer = Buffer.alloc(0);
  await expect
    .poll(async () => {
      shot = await target.screenshot();
      return drawnPixels(shot);
    })
    .toBeGreaterThan(2000);
  return shot;
}

/** Pixels of a screenshot in which `channel` (0 red, 1 green, 2 blue) clearly leads the other two. */
function tinted(png: Buffer, channel: 0 | 1 | 2): number {
  const { rgba } = decodePng(png);
  let found = 0;
  for (let at = 0; at < rgba.length; at += 4) {
    const lead = rgba[at + channel] as number;
    const others = [0, 1, 2].filter((other) => other !== channel).map((other) => rgba[at + other] as number);
    if (others.every((other) => lead > other + 60)) found++;
  }
  return found;
}

/** Turns WebGL off for every page the browser context opens from now on. */
async function withoutWebgl(page: Page) {
  await page.addInitScript(() => {
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
      if (kind === 'webgl' || kind === 'webgl2' || kind === 'experimental-webgl') return null;
      return (original as (...args: unknown[]) => unknown).call(this, kind, ...rest);
    } as typeof original;
  });
  await page.reload();
  await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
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
    const front = await drawnShot(canvas);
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
    const { page } = await desktop({ replies: REPLIES }, { browser: webgl });
    await withoutWebgl(page);
    await openSkins(page);
    await page.getByText(NO_WEBGL).waitFor();
    keep('skin-preview-no-webgl', await page.screenshot());
    // The studio still works without the preview.
    expect(await page.getByRole('button', { name: 'Choose PNG file…' }).isEnabled()).toBe(true);
  });

});

describe('the Home player', () => {
  const NOTCH = { id: 'acc-notch', kind: 'microsoft', name: 'Notch', uuid: 'b50ad385829d3141a2167e7d7539ba7f', verified: '2025-03-04T12:00:00+00:00' };
  const RED = skinDataUrl([220, 30, 30]);
  const BLUE = skinDataUrl([30, 30, 220]);
  const withNotch = () => {
    const base = snapshotRecord();
    return { ...base, data: { ...base.data, accounts: [NOTCH], selectedAccount: NOTCH.id } };
  };
  // A still grey picture behind the player, and one still frame, so only the skin brings colour.
  const STILL = { tolm_motion: 'reduced', tolm_home_scene: 'custom', tolm_home_image: pngDataUrl(solidPng(16, 16, [128, 128, 128, 255])) };

  async function homePlayer(page: Page) {
    const player = page.locator('.home-player');
    await player.waitFor();
    expect(await player.getAttribute('title')).toBe('Drag to turn · double-click to wave');
    return player;
  }

  it("wears the stored skin until the account's answer replaces it", async () => {
    const { page, mock, problems } = await desktop(
      { replies: { snapshot: { ok: withNotch() }, accountSkin: { ok: RED } }, localStorage: { ...STILL, [`tolm_skin_${NOTCH.id}`]: BLUE } },
      { browser: webgl },
    );
    const player = await homePlayer(page);
    let shot: Buffer = Buffer.alloc(0);
    await expect
      .poll(async () => {
        shot = await player.screenshot();
        return tinted(shot, 0) > 1500 && tinted(shot, 2) < 50;
      })
      .toBe(true);
    keep('home-player', shot);
    expect((await mock.calls()).filter((call) => call.op === 'accountSkin').map((call) => call.args)).toContainEqual({ id: NOTCH.id });
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('falls back to Steve when the skin will not load, the same as with no account', async () => {
    const steve = await desktop({ replies: REPLIES, localStorage: STILL }, { browser: webgl });
    const alone = await homePlayer(steve.page);
    const expected = await drawnShot(alone);

    // Well formed as a data URL, but not a picture the browser can decode.
    const broken = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAEAAAABA';
    const { page } = await desktop({ replies: { snapshot: { ok: withNotch() }, accountSkin: { ok: broken } }, localStorage: STILL }, { browser: webgl });
    const player = await homePlayer(page);
    await expect.poll(async () => (await player.screenshot()).equals(expected)).toBe(true);
  });

  it('shows nothing without WebGL', async () => {
    const { page, problems } = await desktop({ replies: REPLIES }, { browser: webgl });
    await withoutWebgl(page);
    await page.locator('.home-banner').waitFor();
    // The renderer says why it could not start, and the player gives up without a trace.
    await expect.poll(() => problems.consoleErrors.length).toBe(1);
    await expect.poll(() => page.locator('.home-player').count()).toBe(0);
    // (The reload that took WebGL away may abort a texture request of the first load, so requests are not checked.)
    expect(problems.consoleErrors).toEqual(['THREE.WebGLRenderer: Error creating WebGL context.']);
    expect(problems.pageErrors).toEqual([]);
  });
});

describe('the built-in cape', () => {
  it('serves the built-in cape byte for byte as committed', async () => {
    const response = await fetch(`${inject('pageOrigin')}/wardrobe/tolm-cape.png`);
    expect(response.status).toBe(200);
    expect(Buffer.from(await response.arrayBuffer()).equals(readFileSync(CAPE))).toBe(true);
  });
});
