import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { count, desktop } from './support/desktop';
import { controlsLayout } from './support/layout';
import type { MockHandle } from './support/mock-bridge';
import { decodePng } from './support/png';
import { screenshot, twoFrames } from './support/page';
import { wav } from './support/wav';

const VIDEO = 'dQw4w9WgXcQ';
/** How long the page gives YouTube's player to answer before it says YouTube can't be reached. */
const YOUTUBE_ANSWER_MS = 10_000;
const SP_ID = '4uLU6hMCjMI75M1A2tKUQC';

/**
 * A stand-in for YouTube's embedded player: it answers each "listening" with
 * its state and title as they stand (playing "Stand-in song" at first), and
 * reports each command back as the title, so the page's view shows what
 * reached the frame. The page asks several times at first, and on a slow
 * machine an answer may come after a command, which must not undo it.
 */
const standInPlayerPage = (position = '') => `<!doctype html><html><body><script>
const send = (info) => parent.postMessage(JSON.stringify({ event: 'infoDelivery', info }), '*');
let playerState = 1;
let title = 'Stand-in song';
let currentTime = 20;
addEventListener('message', (event) => {
  const data = JSON.parse(event.data);
  if (data.event === 'listening') send({ playerState, volume: 60, ${position} videoData: { title, author: 'Stand-in artist', video_id: 'abc' } });
  if (data.event === 'command') {
    playerState = data.func === 'pauseVideo' ? 2 : 1;
    if (data.func === 'seekTo') currentTime = data.args[0];
    title = 'got ' + data.func + ' ' + JSON.stringify(data.args);
    send({ playerState, ${position ? 'currentTime,' : ''} videoData: { title } });
  }
});
</script></body></html>`;

/**
 * The stand-in player; with a position, it also reports where it is in a song of 3:05.4: 20 s in
 * at first, then wherever it was last sought, as YouTube's own answers do. It reports the position
 * with each command's answer too, as YouTube does after a seek, so an answer to an earlier
 * "listening" that lands after the seek is put right by the next.
 */
async function standInPlayer(page: Page, { position = false } = {}): Promise<string[]> {
  const loaded: string[] = [];
  const body = standInPlayerPage(position ? 'currentTime, duration: 185.4,' : '');
  await page.route('https://www.youtube-nocookie.com/**', async (route) => {
    loaded.push(route.request().url());
    await route.fulfill({ status: 200, contentType: 'text/html', body });
  });
  return loaded;
}

/** YouTube's address never answers, as when it can't be reached: its frame never loads. */
async function unreachableYoutube(page: Page): Promise<void> {
  await page.route('https://www.youtube-nocookie.com/**', () => {});
}

/**
 * On the Music page, starts the built-in playlist (in the stand-in player) or a dropped tone of
 * 20 s, and goes Home, where the mini player shows.
 */
async function playThenGoHome(page: Page, source: 'youtube' | 'files' = 'youtube') {
  await openMusic(page);
  if (source === 'files') await dropTone(page, 20);
  else {
    await page.getByRole('button', { name: 'Play', exact: true }).first().click();
    await page.getByRole('region', { name: 'Now playing' }).getByText('Stand-in song').waitFor();
  }
  await goHome(page);
}

async function goHome(page: Page) {
  await page.keyboard.press('Alt+1');
  await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
}

/** Drops `name`, a tone of `seconds` (under a minute), on Music › Files, and waits until the page knows its length. */
async function dropTone(page: Page, seconds: number, name = 'tone.wav') {
  await page.locator('.music-drop').evaluate(
    (zone, [bytes, fileName]) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes as number[])], fileName as string, { type: 'audio/wav', lastModified: 1 }));
      zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    [[...wav(seconds)], name] as const,
  );
  await page.locator('.music-stage .news-meta').getByText(`/ 0:${String(seconds).padStart(2, '0')}`).waitFor();
}

/**
 * The window height, at the width it has now, that leaves the sidebar `room` pixels for the side
 * player before it shows: the free space less 12 px, 8 px and the sidebar's gap.
 */
async function heightForRoom(page: Page, room: number): Promise<number> {
  await twoFrames(page);
  const { free, gap, height } = await page.evaluate(() => ({
    free: document.querySelector('.sidebar-filler')!.getBoundingClientRect().height,
    gap: parseFloat(getComputedStyle(document.querySelector('.sidebar')!).rowGap) || 0,
    height: window.innerHeight,
  }));
  return Math.round(height - (free - (12 + 8 + gap + room)));
}

/** The height the sidebar's secondary entries give up when they fold into one row. */
async function foldOf(page: Page): Promise<number> {
  return page.evaluate(() => {
    const entries = [...document.querySelectorAll<HTMLElement>('.sidebar .nav-secondary > .nav-item')];
    return Math.max(0, (entries.length - 1) * ((entries[0]?.getBoundingClientRect().height ?? 36) + 2));
  });
}

async function openMusic(page: Page) {
  await page.keyboard.press('Alt+6');
  await page.getByRole('heading', { level: 1, name: 'Music' }).waitFor();
}

const installClock = async (context: BrowserContext) => context.clock.install({ time: new Date('2026-11-02T10:00:00Z') });

async function argsOf(mock: MockHandle, op: string): Promise<unknown[]> {
  return (await mock.calls()).filter((call) => call.op === op).map((call) => call.args);
}

describe('the music player', () => {
  it('asks other apps only on the Music page while YouTube is the source, every 2 s there', async () => {
    const { page, mock } = await desktop({}, { beforeLoad: installClock });
    // The page's clock moves only when the test moves it, however slowly the machine runs.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
    await page.clock.fastForward(12_000);
    expect(await count(mock, 'mediaNow')).toBe(0);
    await openMusic(page);
    await page.clock.runFor(100);
    await expect.poll(() => count(mock, 'mediaNow')).toBe(1);
    await page.clock.runFor(2_000);
    await expect.poll(() => count(mock, 'mediaNow')).toBe(2);
    expect((await argsOf(mock, 'mediaNow'))[0]).toEqual({ prefer: 'any' });
    await page.keyboard.press('Alt+1');
    await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor();
    await page.clock.runFor(100);
    const before = await count(mock, 'mediaNow');
    await page.clock.runFor(12_000);
    expect(await count(mock, 'mediaNow')).toBe(before);
  });

  it('keeps three files dropped twice as three entries', async () => {
    const { page } = await desktop({ localStorage: { tolm_music_source: 'files' } });
    await openMusic(page);
    // The same three files each time, as the file system gives them: same names, sizes and times.
    const drop = () =>
      page.locator('.music-drop').evaluate((zone) => {
        const transfer = new DataTransfer();
        for (const name of ['a.wav', 'b.wav', 'c.wav']) transfer.items.add(new File([new Uint8Array(64)], name, { type: 'audio/wav', lastModified: 1_700_000_000_000 }));
        zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      });
    await drop();
    const queue = page.getByRole('list', { name: 'Queue' }).getByRole('listitem');
    await expect.poll(() => queue.count()).toBe(3);
    await drop();
    await twoFrames(page);
    expect(await queue.count()).toBe(3);
    expect((await queue.allInnerTexts()).map((text) => text.replace(/^\S*\s*/, ''))).toEqual(['a', 'b', 'c']);
  });

  it("lets a paused file's spectrum fall to zero and then stops drawing", async () => {
    const { page } = await desktop({ localStorage: { tolm_music_source: 'files' } });
    await openMusic(page);
    await dropTone(page, 20);
    const canvas = page.locator('.viz-canvas');
    await canvas.waitFor();
    const drawn = async () => Number((await canvas.getAttribute('data-drawn')) ?? '0');
    await expect.poll(drawn).toBeGreaterThan(10);
    await page.getByRole('region', { name: 'Controls' }).getByRole('button', { name: 'Pause' }).click();
    await expect.poll(() => canvas.getAttribute('data-settled')).toBe('true');
    const settledAt = await drawn();
    await twoFrames(page);
    await twoFrames(page);
    expect(await drawn()).toBe(settledAt);
    expect(await canvas.getAttribute('aria-label')).toBe('Paused');
  });

  it('plays YouTube in a stand-in frame: commands go to the frame, its states come back, another origin is ignored, and Cozy mix stores ""', async () => {
    const { page } = await desktop({ localStorage: { tolm_music_link: `https://www.youtube.com/watch?v=${VIDEO}` } });
    const loaded = await standInPlayer(page);
    await openMusic(page);
    await page.getByRole('heading', { name: 'Your video' }).waitFor();
    await page.getByRole('button', { name: 'Play', exact: true }).first().click();
    const nowPlaying = page.getByRole('region', { name: 'Now playing' });
    await nowPlaying.getByText('Stand-in song').waitFor();
    expect(await nowPlaying.getByText('Stand-in artist').count()).toBe(1);
    expect(loaded[0]).toMatch(new RegExp(`^https://www\\.youtube-nocookie\\.com/embed/${VIDEO}\\?loop=1&playlist=${VIDEO}&enablejsapi=1&`));
    await expect.poll(() => page.locator('.yt-host').getAttribute('data-slot')).toBe('page');

    await nowPlaying.getByRole('button', { name: 'Pause' }).click();
    await nowPlaying.getByText('got pauseVideo []').waitFor();
    await nowPlaying.getByRole('button', { name: 'Play' }).waitFor();

    await page.evaluate(() => window.postMessage(JSON.stringify({ event: 'infoDelivery', info: { videoData: { title: 'Forged' } } }), '*'));
    await twoFrames(page);
    expect(await nowPlaying.getByText('Forged').count()).toBe(0);

    await page.getByRole('button', { name: 'Cozy mix' }).click();
    await expect.poll(() => page.evaluate(() => localStorage.getItem('tolm_music_link'))).toBe('');
    await expect.poll(() => loaded.length).toBe(2);
    expect(loaded[1]).toMatch(/^https:\/\/www\.youtube-nocookie\.com\/embed\/videoseries\?list=PL[\w-]{32}&loop=1&/);
  });

  it('carries the frame in the dock at 1,000 px, in the side player when wider, and on the stage on the Music page', async () => {
    const { page } = await desktop();
    await standInPlayer(page);
    await openMusic(page);
    await page.getByRole('button', { name: 'Play', exact: true }).first().click();
    const host = page.locator('.yt-host');
    await expect.poll(() => host.getAttribute('data-slot')).toBe('page');
    await page.setViewportSize({ width: 1000, height: 800 });
    await page.keyboard.press('Alt+1');
    await page.getByRole('region', { name: 'Music' }).locator('[data-testid="dock-slot"]').waitFor();
    await expect.poll(() => host.getAttribute('data-slot')).toBe('dock');
    const dock = page.locator('.music-dock');
    await dock.getByRole('button', { name: 'Playlist' }).click();
    const menu = page.getByRole('menu', { name: 'Playlist' });
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent ?? '')).toContain('Cozy chill mix');
    expect(await menu.locator('[aria-current="true"]').innerText()).toContain("TOLM's playlist · YouTube");
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Playlist');
    await page.setViewportSize({ width: 1280, height: 800 });
    await expect.poll(() => host.getAttribute('data-slot')).toBe('sidebar');
    await page.locator('[data-place="music"] .nav-playing').waitFor();
    await openMusic(page);
    await expect.poll(() => host.getAttribute('data-slot')).toBe('page');
    expect(await page.locator('[data-place="music"] .nav-playing').count()).toBe(0);
  });

  it("seeks YouTube from the full side player's slider by keyboard, in whole seconds between both times", async () => {
    const { page } = await desktop();
    await page.setViewportSize({ width: 1280, height: 1000 });
    await standInPlayer(page, { position: true });
    await playThenGoHome(page);
    const side = page.locator('.side-player-full');
    await side.waitFor();
    const slider = side.getByRole('slider', { name: 'Position' });
    await slider.waitFor();
    expect(await side.locator('.music-seek').innerText()).toMatch(/^0:20\s+3:05$/);
    expect(await slider.getAttribute('max')).toBe('185');
    await slider.focus();
    await page.keyboard.press('ArrowRight');
    await side.getByText('got seekTo [21,true]').waitFor();
    await expect.poll(() => side.locator('.music-seek').innerText()).toMatch(/^0:21\s+3:05$/);
    await page.keyboard.press('End');
    await side.getByText('got seekTo [185,true]').waitFor();
  });

  it('shows no slider while YouTube reports no length', async () => {
    const { page } = await desktop();
    await page.setViewportSize({ width: 1280, height: 800 });
    await standInPlayer(page);
    await playThenGoHome(page);
    const side = page.locator('.side-player');
    await side.getByRole('button', { name: 'Pause' }).waitFor();
    expect(await side.getByRole('slider', { name: 'Position' }).count()).toBe(0);
  });

  it('orders the mini player Play/Pause, title, Next', async () => {
    const { page, mock } = await desktop({ localStorage: { tolm_music_source: 'pc' }, replies: { mediaNow: { ok: { active: false } } } }, { beforeLoad: installClock });
    await page.setViewportSize({ width: 1280, height: 800 });
    // A window whose sidebar, with no player shown, has room for the mini player of other apps
    // (68 px) only once the secondary entries fold into a row, and a few pixels over: short of
    // the compact one (89 px) even with the mini player in.
    await page.setViewportSize({ width: 1280, height: await heightForRoom(page, 68 + 4 - (await foldOf(page))) });
    await twoFrames(page);
    await mock.setReply('mediaNow', { ok: { active: true, playing: true, title: 'Song one', artist: 'Band', source: 'Spotify' } });
    await page.clock.fastForward(5_000);
    const mini = page.locator('.side-player-mini');
    await mini.getByText('Song one').waitFor();
    const controls = await mini.locator('.side-player-row > *').evaluateAll((elements) => elements.map((element) => element.getAttribute('aria-label') ?? element.getAttribute('title')));
    expect(controls).toEqual(['Pause', 'Open Music', 'Next', 'Stop and hide']);
  });

  it("says YouTube can't be reached when its player never answers, with Play in the page, the dock and the side player, and Play starts it afresh", async () => {
    const { page } = await desktop({}, { beforeLoad: installClock });
    // The page's clock moves only when the test moves it, however slowly the machine runs.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
    await unreachableYoutube(page);
    await openMusic(page);
    await page.getByRole('button', { name: 'Play', exact: true }).first().click();
    const nowPlaying = page.getByRole('region', { name: 'Now playing' });
    await nowPlaying.getByText('Loading…').waitFor();
    await nowPlaying.getByRole('button', { name: 'Pause' }).waitFor();
    await page.clock.runFor(YOUTUBE_ANSWER_MS - 1);
    expect(await nowPlaying.getByText('Loading…').count()).toBe(1);
    await page.clock.runFor(1);
    await nowPlaying.getByText("YouTube can't be reached").waitFor();
    await nowPlaying.getByRole('button', { name: 'Play' }).waitFor();
    expect(await nowPlaying.getByRole('button', { name: 'Next' }).isDisabled()).toBe(true);
    await page.getByText("YouTube can't be reached. Check your connection, then press Play to try again.").waitFor();
    // No frame is left to show a blank box.
    expect(await page.locator('.yt-frame').count()).toBe(0);

    await page.setViewportSize({ width: 1000, height: 800 });
    await goHome(page);
    const dock = page.locator('.music-dock');
    await dock.getByText("YouTube can't be reached").waitFor();
    await dock.getByRole('button', { name: 'Play', exact: true }).waitFor();
    await page.setViewportSize({ width: 1280, height: 1000 });
    const side = page.locator('.side-player');
    await side.getByText("YouTube can't be reached").waitFor();

    // Reachable again: Play loads a new frame, whose player answers.
    await page.unroute('https://www.youtube-nocookie.com/**');
    const loaded = await standInPlayer(page);
    await side.getByRole('button', { name: 'Play', exact: true }).click();
    await side.getByText('Stand-in song').waitFor();
    await side.getByRole('button', { name: 'Pause' }).waitFor();
    expect(loaded).toHaveLength(1);
  });

  it.each<[string, 'files' | 'youtube', 'full' | 'compact' | 'mini', number]>([
    ['a file, full', 'files', 'full', 197],
    ['a file, compact', 'files', 'compact', 89],
    ['a file, mini', 'files', 'mini', 68],
    ['YouTube, full', 'youtube', 'full', 388],
    ['YouTube, compact', 'youtube', 'compact', 283],
    ['YouTube, mini', 'youtube', 'mini', 268],
  ])('keeps every control of the side player inside it and readable: %s', async (_case, source, size, height) => {
    const { page } = await desktop({ localStorage: { tolm_music_source: source } });
    if (source === 'youtube') await standInPlayer(page, { position: true });
    await page.setViewportSize({ width: 1280, height: 800 });
    // A few pixels more than the size needs; the mini sizes fit only once the secondary entries fold,
    // and just: with the mini player in, the room it measures grows by the 8 px it keeps free.
    const room = size === 'mini' ? height + 1 - (await foldOf(page)) : height + 4;
    await page.setViewportSize({ width: 1280, height: await heightForRoom(page, room) });
    await playThenGoHome(page, source);
    const selector = `.side-player-${size}`;
    await page.locator(selector).waitFor();
    const close = source === 'youtube' ? 'Stop and close the player' : 'Stop and hide';
    const { controls, cut, overlapping } = await page.locator(selector).evaluate(controlsLayout);
    expect(controls).toEqual(expect.arrayContaining(size === 'mini' ? ['Pause', 'Next', close] : ['Previous', 'Pause', 'Next', 'Playlist', 'Open Music', close]));
    expect(cut).toEqual([]);
    expect(overlapping).toEqual([]);
  });

  it.each<[string, 'files' | 'youtube']>([
    ['YouTube', 'youtube'],
    ['a file', 'files'],
  ])('gives the dock of %s at 960 px a readable title, clear of the controls', async (_case, source) => {
    const { page } = await desktop({ localStorage: { tolm_music_source: source } });
    await standInPlayer(page);
    await page.setViewportSize({ width: 960, height: 600 });
    await playThenGoHome(page, source);
    const dock = page.locator('.music-dock');
    await dock.waitFor();
    const { controls, cut, overlapping } = await dock.evaluate(controlsLayout);
    expect(controls).toEqual(expect.arrayContaining(['Previous', 'Pause', 'Next', 'Volume', 'Playlist', 'Open Music']));
    expect(cut).toEqual([]);
    expect(overlapping).toEqual([]);
    const title = await dock.locator('.music-track-title').boundingBox();
    expect(title?.width).toBeGreaterThanOrEqual(120);
  });

  it.each(['light', 'dark'])("draws the volume and position sliders as the page's own, in the %s theme's accent", async (theme) => {
    const { page } = await desktop({ localStorage: { tolm_theme: theme, tolm_music_source: 'files' } });
    await openMusic(page);
    const controls = page.getByRole('region', { name: 'Controls' });
    const volume = controls.getByRole('slider', { name: 'Volume' });
    for (const slider of [volume, controls.getByRole('slider', { name: 'Position' })]) {
      expect(await slider.evaluate((element) => getComputedStyle(element).appearance)).toBe('none');
    }
    const accent = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim());
    const [r, g, b] = [1, 3, 5].map((at) => parseInt(accent.slice(at, at + 2), 16)) as [number, number, number];
    // The file volume starts at 70: the track is filled with the accent up to there, and the thumb is the accent.
    const { rgba } = decodePng(await volume.screenshot());
    let accented = 0;
    for (let at = 0; at < rgba.length; at += 4) {
      if (Math.abs(rgba[at]! - r) + Math.abs(rgba[at + 1]! - g) + Math.abs(rgba[at + 2]! - b) < 30) accented += 1;
    }
    expect(accented).toBeGreaterThan(150);
  });

  it('hides the other-apps dock until another title plays', async () => {
    const { page, mock } = await desktop(
      {
        localStorage: { tolm_music_source: 'pc' },
        replies: { mediaNow: { ok: { active: true, playing: true, title: 'Song one', artist: 'Band', source: 'Spotify' } } },
      },
      { beforeLoad: installClock },
    );
    await page.setViewportSize({ width: 1000, height: 800 });
    const dock = page.locator('.music-dock');
    await dock.getByText('Song one').waitFor();
    await dock.getByRole('button', { name: 'Hide the dock' }).click();
    await dock.waitFor({ state: 'detached' });
    const asked = await count(mock, 'mediaNow');
    await page.clock.fastForward(5_000);
    await expect.poll(() => count(mock, 'mediaNow')).toBeGreaterThan(asked);
    await twoFrames(page);
    expect(await dock.count()).toBe(0);
    await mock.setReply('mediaNow', { ok: { active: true, playing: true, title: 'Song two', artist: 'Band', source: 'Spotify' } });
    await page.clock.fastForward(5_000);
    await dock.getByText('Song two').waitFor();
  });
});

describe('the music settings', () => {
  it('turn the player off and on again from Settings › Home & sound', async () => {
    const { page } = await desktop({ localStorage: { tolm_music: 'false' } });
    await openMusic(page);
    await page.getByText('The music player is turned off.').waitFor();
    await page.keyboard.press('Control+,');
    await page.getByRole('button', { name: /^Home & sound/ }).click();
    const toggle = page.getByRole('switch', { name: 'Music player' });
    expect(await toggle.getAttribute('aria-checked')).toBe('false');
    await toggle.click();
    await expect.poll(() => page.evaluate(() => localStorage.getItem('tolm_music'))).toBe('true');
    await page.getByRole('radiogroup', { name: 'Music visualizer' }).getByRole('radio', { name: 'Minimal' }).click();
    await expect.poll(() => page.evaluate(() => localStorage.getItem('tolm_music_viz'))).toBe('minimal');
    await openMusic(page);
    await page.getByRole('radiogroup', { name: 'Music source' }).waitFor();
    expect(await page.getByText("A small ambient indicator that shows when music is playing. It doesn't react to the sound.").count()).toBe(1);
  });
});

describe('the add-link drawer', () => {
  it('looks up only the text that stayed for 350 ms; a short link shows the spinner, then its title', async () => {
    const { page, mock } = await desktop({
      replies: { musicLink: { ok: { url: `https://open.spotify.com/track/${SP_ID}`, meta: { title: 'Resolved song', author: 'Some artist', thumb: 'https://evil.example/t.jpg' } } } },
    });
    await openMusic(page);
    await mock.hold('musicLink');
    await page.getByRole('button', { name: 'Add link' }).first().click();
    const drawer = page.getByRole('dialog', { name: 'Add a music link' });
    const field = drawer.getByRole('textbox', { name: 'Link' });
    // The player types at once: the drawer puts focus in its field.
    await expect.poll(() => field.evaluate((element) => element === document.activeElement)).toBe(true);
    await field.pressSequentially('spotify.link/AbC');
    await drawer.getByLabel('Looking it up').waitFor();
    await expect.poll(() => argsOf(mock, 'musicLink')).toEqual([{ url: 'https://spotify.link/AbC' }]);
    expect(await drawer.getByRole('button', { name: 'Save for later' }).isDisabled()).toBe(true);
    await mock.release('musicLink');
    await drawer.getByText('Resolved song').waitFor();
    expect(await drawer.getByText('Some artist').count()).toBe(1);
    expect(await drawer.locator('img').count()).toBe(0);
    await drawer.getByRole('button', { name: 'Save for later' }).click();
    await drawer.getByRole('button', { name: 'Saved' }).waitFor();
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem('tolm_music_links'))) ?? '[]');
    expect(stored[0]).toMatchObject({ key: `sp:track:${SP_ID}`, title: 'Resolved song', author: 'Some artist' });
    expect(stored[0]).not.toHaveProperty('thumb');
  });

  it('says "Saved" after its own Save, and that a link is already in the list only when it was; its close button is at the right', async () => {
    const { page } = await desktop({ replies: { musicLink: { ok: { url: `https://open.spotify.com/track/${SP_ID}`, meta: { title: 'Resolved song' } } } } });
    await openMusic(page);
    const drawer = page.getByRole('dialog', { name: 'Add a music link' });
    const paste = async () => {
      await page.getByRole('button', { name: 'Add link' }).first().click();
      await drawer.getByRole('textbox', { name: 'Link' }).fill(`https://open.spotify.com/track/${SP_ID}`);
      await drawer.getByText('Resolved song').waitFor();
    };
    await paste();
    const [close, heading, panel] = await Promise.all([
      drawer.getByRole('button', { name: 'Close' }).boundingBox(),
      drawer.getByRole('heading', { name: 'Add a music link' }).boundingBox(),
      drawer.boundingBox(),
    ]);
    expect(close!.x).toBeGreaterThan(heading!.x + heading!.width);
    expect(panel!.x + panel!.width - (close!.x + close!.width)).toBeLessThan(32);
    expect(await drawer.getByText("It's already in your links.").count()).toBe(0);
    await drawer.getByRole('button', { name: 'Save for later' }).click();
    await drawer.getByRole('button', { name: 'Saved' }).waitFor();
    expect(await drawer.getByText("It's already in your links.").count()).toBe(0);
    await page.keyboard.press('Escape');
    await drawer.waitFor({ state: 'detached' });
    await paste();
    await drawer.getByText("It's already in your links.").waitFor();
    expect(await drawer.getByRole('button', { name: 'Saved already' }).isDisabled()).toBe(true);
  });

  it("shows a short link's failure as its message, and nothing can be saved", async () => {
    const { page } = await desktop({ replies: { musicLink: { error: "Couldn't follow that short link." } } });
    await openMusic(page);
    await page.getByRole('button', { name: 'Add link' }).first().click();
    const drawer = page.getByRole('dialog', { name: 'Add a music link' });
    await drawer.getByRole('textbox', { name: 'Link' }).fill('https://on.soundcloud.com/xyz');
    await drawer.getByText("Couldn't follow that short link.").waitFor();
    expect(await drawer.getByRole('button', { name: 'Save for later' }).isDisabled()).toBe(true);
    expect(await drawer.getByRole('button', { name: 'Play in TOLM' }).isDisabled()).toBe(true);
  });
});

describe('the music screens', () => {
  // Kept in the test output for a person to look at: the Music page playing and unreachable, the
  // mini player at Home (the dock at 960 px, the side player at 1920 px) and the add-link drawer.
  it.each([
    { theme: 'light', width: 960, height: 600 },
    { theme: 'dark', width: 960, height: 600 },
    { theme: 'light', width: 1920, height: 1080 },
    { theme: 'dark', width: 1920, height: 1080 },
  ])('are saved as pictures ($theme, $width × $height)', async ({ theme, width, height }) => {
    const { page } = await desktop(
      { localStorage: { tolm_theme: theme, tolm_motion: 'reduced' }, replies: { musicLink: { ok: { url: `https://open.spotify.com/track/${SP_ID}`, meta: { title: 'Resolved song' } } } } },
      { beforeLoad: installClock },
    );
    const name = (screen: string) => `music-${screen}-${theme}-${width}x${height}`;
    await page.setViewportSize({ width, height });
    await standInPlayer(page, { position: true });
    await playThenGoHome(page);
    await page.locator(width < 1100 ? '.music-dock' : '.side-player').getByText('Stand-in song').waitFor();
    await expect.poll(() => page.locator('.yt-host').getAttribute('data-slot')).toBe(width < 1100 ? 'dock' : 'sidebar');
    await screenshot(page, name('mini-player'));
    await openMusic(page);
    await expect.poll(() => page.locator('.yt-host').getAttribute('data-slot')).toBe('page');
    await screenshot(page, name('youtube'));

    await page.getByRole('button', { name: 'Add link' }).first().click();
    const drawer = page.getByRole('dialog', { name: 'Add a music link' });
    await drawer.getByRole('textbox', { name: 'Link' }).fill(`https://open.spotify.com/track/${SP_ID}`);
    await drawer.getByText('Resolved song').waitFor();
    await drawer.getByRole('button', { name: 'Save for later' }).click();
    await drawer.getByRole('button', { name: 'Saved' }).waitFor();
    await screenshot(page, name('add-link'));
    await page.keyboard.press('Escape');
    await drawer.waitFor({ state: 'detached' });

    await page.getByRole('region', { name: 'Now playing' }).getByRole('button', { name: 'Stop' }).click();
    await page.unroute('https://www.youtube-nocookie.com/**');
    await unreachableYoutube(page);
    await page.getByRole('button', { name: 'Play', exact: true }).first().click();
    await page.clock.runFor(YOUTUBE_ANSWER_MS);
    await page.getByRole('region', { name: 'Now playing' }).getByText("YouTube can't be reached").waitFor();
    await screenshot(page, name('youtube-unreachable'));
    await goHome(page);
    await page.locator(width < 1100 ? '.music-dock' : '.side-player').getByText("YouTube can't be reached").waitFor();
    await screenshot(page, name('mini-player-unreachable'));
  });
});
