import { afterEach, describe, expect, it, vi } from 'vitest';
import { PageStore } from '../state/store';
import { deferred, memoryPrefs } from '../testing/fakes';
import { BUILT_IN_PLAYLIST, embedUrl, MusicPlayer, NO_AUDIO_FILES, YOUTUBE_ANSWER_MS } from './player';
import { nowPlaying } from './use-player';

/** The part of an audio element the player uses, playing whatever it is given unless told to refuse. */
function fakeAudio() {
  const listeners = new Map<string, Array<() => void>>();
  return {
    refuse: false,
    /** Fires the element's event `name`, as the browser would. */
    emit(name: string) {
      for (const listener of listeners.get(name) ?? []) listener();
    },
    src: '',
    currentTime: 0,
    duration: 10,
    paused: true,
    ended: false,
    volume: 1,
    preload: '',
    play() {
      if (this.refuse) return Promise.reject(new DOMException('The element has no supported sources.', 'NotSupportedError'));
      this.paused = false;
      return Promise.resolve();
    },
    pause() {
      this.paused = true;
    },
    addEventListener(name: string, listener: () => void) {
      listeners.set(name, [...(listeners.get(name) ?? []), listener]);
    },
    removeAttribute() {
      this.src = '';
    },
    load() {},
  };
}

function setup(stored: Record<string, string> = {}, reply: (op: string) => Promise<unknown> = async () => null) {
  const audio = fakeAudio();
  const revoked: string[] = [];
  /** The interval timers set, by id; a test runs one by calling it. */
  const intervals = new Map<number, () => void>();
  /** The timeouts set and not cleared, by id, with their delays; a test runs one by calling it. */
  const timeouts = new Map<number, { run: () => void; ms: number }>();
  let timeoutIds = 0;
  const windowListeners = new Map<string, (event: unknown) => void>();
  const win = {
    document: { createElement: () => audio, visibilityState: 'visible', addEventListener() {}, removeEventListener() {} },
    setInterval: (run: () => void) => {
      intervals.set(intervals.size + 1, run);
      return intervals.size;
    },
    clearInterval: (id: number) => void intervals.delete(id),
    setTimeout: (run: () => void, ms: number) => {
      timeoutIds += 1;
      timeouts.set(timeoutIds, { run, ms });
      return timeoutIds;
    },
    clearTimeout: (id: number) => void timeouts.delete(id),
    addEventListener: (name: string, listener: (event: unknown) => void) => void windowListeners.set(name, listener),
    removeEventListener() {},
    dispatchEvent: () => true,
  } as unknown as Window;
  const prefs = memoryPrefs(stored);
  const calls: Array<[string, unknown]> = [];
  const store = new PageStore();
  const player = new MusicPlayer({
    prefs,
    store,
    desktop: true,
    callOp: (op, args) => {
      calls.push([op, args]);
      return reply(op);
    },
    win,
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
  return { player, audio, prefs, calls, revoked, store, intervals, timeouts, windowListeners };
}


afterEach(() => void vi.restoreAllMocks());

const file = (name: string, type = 'audio/mpeg') => new File([new Uint8Array(8)], name, { type, lastModified: 1 });

describe('the file player', () => {
  it.each<[string, number, number]>([
    ['"previous" 2 s in goes to the file before', 2, 0],
    ['"previous" 5 s in rewinds the file', 5, 1],
  ])('%s', (_case, seconds, index) => {
    const { player, audio } = setup();
    player.addFiles([file('one.mp3'), file('two.mp3')]);
    player.playFile(1);
    audio.currentTime = seconds;
    player.fileCommand('previous');
    expect(player.currentIndex()).toBe(index);
    expect(audio.currentTime).toBe(0);
  });

  it('keeps audio files only, by type or ending, and adds a file once', () => {
    const { player } = setup();
    player.addFiles([file('notes.txt', 'text/plain')]);
    expect(player.get().error).toBe('Choose audio files, like MP3, M4A, Ogg, WAV or FLAC.');
    player.addFiles([file('a.FLAC', ''), file('b.mp3'), file('c.txt', 'text/plain')]);
    player.addFiles([file('a.FLAC', ''), file('b.mp3')]);
    expect(player.get().files.queue.map((entry) => entry.name)).toEqual(['a', 'b']);
    expect(player.get().source).toBe('files');
  });

  it.each<[string, 'refuse' | 'fail', string]>([
    ['refused to play', 'refuse', "This file can't be played."],
    ['failed to load', 'fail', "This file can't be played. TOLM plays MP3, AAC/M4A, Ogg, Opus, WAV, FLAC and WebM audio."],
  ])('clears "%s" once the file plays after all', async (_case, fault, message) => {
    const { player, audio } = setup();
    audio.refuse = fault === 'refuse';
    player.addFiles([file('a.mp3')]);
    await Promise.resolve();
    if (fault === 'fail') audio.emit('error');
    expect(player.get().error).toBe(message);
    audio.refuse = false;
    player.fileCommand('toggle');
    audio.emit('playing');
    expect(player.get().error).toBe('');
  });

  it('keeps an error that is not the file\'s when the file plays', () => {
    const { player, audio } = setup();
    player.addFiles([file('a.mp3')]);
    player.addFiles([file('notes.txt', 'text/plain')]);
    audio.emit('playing');
    expect(player.get().error).toBe(NO_AUDIO_FILES);
  });

  it('releases a removed file and keeps the one still loaded', () => {
    const { player, revoked } = setup();
    player.addFiles([file('a.mp3'), file('b.mp3'), file('c.mp3')]);
    player.playFile(2);
    const removed = player.get().files.queue[0]?.url;
    player.removeFile(0);
    expect(revoked).toContain(removed);
    expect(player.get().files.index).toBe(1);
  });
});

describe('other apps', () => {
  it.each<[string, 'resolve' | 'reject']>([
    ['answers', 'resolve'],
    ['fails', 'reject'],
  ])('never asks again while a request runs, and asks at the next tick once it %s', async (_case, settle) => {
    const pending: Array<ReturnType<typeof deferred>> = [];
    const { player, calls, store, intervals } = setup({}, () => {
      const reply = deferred();
      pending.push(reply);
      return reply.promise;
    });
    const asked = () => calls.filter(([op]) => op === 'mediaNow').length;
    player.start();
    store.update({ page: 'music' });
    expect(asked()).toBe(1);
    const tick = () => [...intervals.values()].forEach((run) => run());
    tick();
    tick();
    expect(asked()).toBe(1);
    if (settle === 'resolve') pending[0]!.resolve({ active: true, title: 'Slow song' });
    else pending[0]!.reject(new Error('Timeout was reached'));
    await pending[0]!.promise.catch(() => {});
    await Promise.resolve();
    tick();
    expect(asked()).toBe(2);
    if (settle === 'resolve') expect(player.get().now.title).toBe('Slow song');
  });
});

describe('YouTube', () => {
  it('starts afresh on "Cozy mix", storing the empty link, and embeds the built-in playlist', () => {
    const { player, prefs } = setup({ tolm_music_link: 'https://youtu.be/dQw4w9WgXcQ' });
    player.startYoutube();
    expect(player.get().yt).toMatchObject({ started: true, state: 3 });
    player.startYoutube('');
    expect(prefs.values.get('tolm_music_link')).toBe('');
    expect(player.get().link).toBe('');
    expect(embedUrl(player.get().link, 'tolm://app')).toBe(
      `https://www.youtube-nocookie.com/embed/videoseries?list=${BUILT_IN_PLAYLIST}&loop=1&enablejsapi=1&controls=0&iv_load_policy=3&rel=0&modestbranding=1&playsinline=1&autoplay=1&origin=tolm%3A%2F%2Fapp`,
    );
    expect(BUILT_IN_PLAYLIST).toHaveLength(34);
  });

  it('embeds a video on repeat and a playlist by its list', () => {
    expect(embedUrl('https://youtu.be/dQw4w9WgXcQ', 'x')).toMatch(/^https:\/\/www\.youtube-nocookie\.com\/embed\/dQw4w9WgXcQ\?loop=1&playlist=dQw4w9WgXcQ&enablejsapi=1/);
    expect(embedUrl('https://music.youtube.com/playlist?list=PLx0sYbCqOb8TBPRdmBHs5Iftvv9TPboYG', 'x')).toMatch(/\/embed\/videoseries\?list=PLx0sYbCqOb8TBPRdmBHs5Iftvv9TPboYG&loop=1&/);
  });

  it('seeks to whole seconds within the length, as [seconds, true], and only once the length is known', () => {
    const { player, windowListeners } = setup();
    const posted: unknown[] = [];
    const frame = { postMessage: (data: string) => void posted.push(JSON.parse(data)) } as unknown as Window;
    player.start();
    player.startYoutube();
    player.attachFrame(frame);
    posted.length = 0;
    player.seekYoutube(12);
    expect(posted).toEqual([]);
    const info = { event: 'infoDelivery', info: { duration: 200.6 } };
    windowListeners.get('message')?.({ source: frame, origin: 'https://www.youtube-nocookie.com', data: JSON.stringify(info) });
    expect(player.get().yt.duration).toBe(200.6);
    for (const seconds of [42.7, -5, 999]) player.seekYoutube(seconds);
    expect(posted).toEqual([
      { event: 'command', func: 'seekTo', args: [42, true] },
      { event: 'command', func: 'seekTo', args: [0, true] },
      { event: 'command', func: 'seekTo', args: [200, true] },
    ]);
    expect(player.get().yt.time).toBe(200);
  });

  it('shows a file sought at its new second before the element reports it, within the length', async () => {
    const { player, audio } = setup();
    player.addFiles([file('a.mp3')]);
    await Promise.resolve();
    for (const [seconds, shown] of [[4, 4], [-3, 0], [99, 10]] as const) {
      player.seekFile(seconds);
      expect([audio.currentTime, player.get().files.time]).toEqual([shown, shown]);
    }
  });

  describe('when its player never answers', () => {
    /** A frame that records what the page posts it, and a way to answer from it. */
    function youtube() {
      const context = setup();
      const posted: unknown[] = [];
      const frame = { postMessage: (data: string) => void posted.push(JSON.parse(data)) } as unknown as Window;
      const answer = () =>
        context.windowListeners.get('message')?.({
          source: frame,
          origin: 'https://www.youtube-nocookie.com',
          data: JSON.stringify({ event: 'infoDelivery', info: { playerState: 1 } }),
        });
      /** Runs every pending timeout of `ms` (the deadlines), as the clock reaching them would. */
      const reach = (ms: number) => {
        for (const [id, timeout] of [...context.timeouts]) {
          if (timeout.ms !== ms) continue;
          context.timeouts.delete(id);
          timeout.run();
        }
      };
      context.player.start();
      return { ...context, frame, posted, answer, reach };
    }

    it('says so after its deadline, and shows Play instead of Pause, in the page and the mini players', () => {
      const { player, frame, reach, store } = youtube();
      player.startYoutube();
      player.attachFrame(frame);
      expect(nowPlaying(player.get(), 'home', -1)).toMatchObject({ active: 'youtube', playing: true, title: 'Loading…' });
      reach(YOUTUBE_ANSWER_MS);
      expect(player.get().yt).toMatchObject({ started: true, unreachable: true, state: -1 });
      expect(nowPlaying(player.get(), store.get().page, -1)).toMatchObject({ active: 'youtube', shown: true, playing: false, title: "YouTube can't be reached" });
    });

    it.each<[string, (context: ReturnType<typeof youtube>) => void]>([
      ['it answers before the deadline', ({ player, frame, answer }) => {
        player.attachFrame(frame);
        answer();
      }],
      ['it is stopped before the deadline', ({ player }) => player.stopYoutube()],
      ['a file plays before the deadline', ({ player }) => {
        player.addFiles([file('a.mp3')]);
      }],
    ])('stays as it is when %s', (_case, meanwhile) => {
      const context = youtube();
      context.player.startYoutube();
      meanwhile(context);
      const settled = context.player.get().yt;
      context.reach(YOUTUBE_ANSWER_MS);
      expect(context.player.get().yt).toBe(settled);
      expect(settled.unreachable).toBe(false);
    });

    it('gives a frame that loads late its full time again from its load', () => {
      const { player, frame, timeouts, reach } = youtube();
      player.startYoutube();
      const [first] = [...timeouts.keys()];
      player.attachFrame(frame);
      expect(timeouts.has(first!)).toBe(false);
      expect([...timeouts.values()].filter((timeout) => timeout.ms === YOUTUBE_ANSWER_MS)).toHaveLength(1);
      reach(YOUTUBE_ANSWER_MS);
      expect(player.get().yt.unreachable).toBe(true);
    });

    it('starts afresh on Play, loading a new frame that is given its time again', () => {
      const { player, reach, frame, answer } = youtube();
      player.startYoutube();
      reach(YOUTUBE_ANSWER_MS);
      const { load } = player.get().yt;
      player.toggleYoutube();
      expect(player.get().yt).toMatchObject({ started: true, unreachable: false, state: 3, load: load + 1 });
      player.attachFrame(frame);
      answer();
      reach(YOUTUBE_ANSWER_MS);
      expect(player.get().yt).toMatchObject({ unreachable: false, state: 1 });
    });
  });

  it('stops and dismisses back to the initial state', () => {
    const { player } = setup();
    player.startYoutube();
    player.dismiss();
    expect(player.get()).toMatchObject({ dismissed: true, yt: { started: false, state: -1 } });
    player.startYoutube();
    expect(player.get().dismissed).toBe(false);
  });
});
