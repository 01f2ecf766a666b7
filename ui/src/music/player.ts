/**
 * The music player, which lives above every view so that playback goes on
 * while the user changes pages. It plays from YouTube's embedded player (the
 * built-in playlist or a link of the user's), from audio files of this
 * computer through one audio element with an analyser for the visualizer, and
 * shows and controls other apps' media session through the native side.
 * Messages from YouTube's frame are taken only from that frame and its two
 * hosts, and every text they carry is kept as text.
 */
import type { OpName } from '../page/ops';
import type { Prefs } from '../platform/prefs';
import { LOCAL_PREFS, readPref, writePref, type MusicSource, type MusicVisualizer } from '../settings/local-prefs';
import type { PageStore } from '../state/store';
import { SlotRegistry } from './slots';
import { loadSavedLinks, mergeSavedLink, removeSavedLink, storeSavedLinks, youtubeTarget, type SavedMusicLink } from './links';

export const EMBED_HOST = 'www.youtube-nocookie.com';
export const YOUTUBE_WWW_HOST = 'www.youtube.com';
/** The built-in playlist, "Cozy chill mix". */
export const BUILT_IN_PLAYLIST = 'PLOzDu-MXXLliO9fBNZOQTBDddoA3FzZUo';
export const MUSIC_CHANGE_EVENT = 'tolm-music-change';
export const FILE_ACCEPT = 'audio/*,.mp3,.m4a,.aac,.ogg,.oga,.opus,.wav,.flac,.webm';
const FILE_ENDINGS = ['.mp3', '.m4a', '.aac', '.ogg', '.oga', '.opus', '.wav', '.flac', '.webm'];
const FILES_LIMIT = 200;
const LISTEN_EVERY_MS = 600;
const LISTEN_TIMES = 13;
const POLL_VISIBLE_MS = 2000;
const POLL_HIDDEN_MS = 5000;
const CONTROL_RECHECK_MS = 350;
const REWIND_AFTER_S = 3;
/**
 * How long YouTube's player may take to answer, from its start and again from its frame's load:
 * its "listening" requests end before then. Unanswered, YouTube counts as unreachable.
 */
export const YOUTUBE_ANSWER_MS = 10_000;

export const NO_AUDIO_FILES = 'Choose audio files, like MP3, M4A, Ogg, WAV or FLAC.';
export const FILE_REFUSED = "This file can't be played.";
export const FILE_FAILED = "This file can't be played. TOLM plays MP3, AAC/M4A, Ogg, Opus, WAV, FLAC and WebM audio.";
export const VIDEO_REFUSED = "This video can't be played outside YouTube. Try another link, or skip ahead.";
export const YOUTUBE_UNREACHABLE = "YouTube can't be reached";
export const YOUTUBE_UNREACHABLE_HINT = 'Check your connection, then press Play to try again.';

export interface YoutubeState {
  started: boolean;
  /** YouTube's player state number: 1 playing, 2 paused, 3 buffering, ... */
  state: number;
  title: string;
  author: string;
  videoId: string;
  volume: number;
  time: number;
  duration: number;
  /** Its player never answered: its frame is gone, and Play starts it afresh. */
  unreachable: boolean;
  /** Which start this is: each fresh start loads YouTube's frame anew. */
  load: number;
}

export interface FileEntry {
  id: string;
  name: string;
  url: string;
}

export interface FilesState {
  queue: FileEntry[];
  index: number;
  playing: boolean;
  time: number;
  duration: number;
  volume: number;
}

/** Other apps' media session as the native side reports it; only these members are read. */
export interface MediaNow {
  active: boolean;
  playing?: boolean;
  title?: string;
  artist?: string;
  source?: string;
  art?: string;
}

export interface PlayerState {
  enabled: boolean;
  viz: MusicVisualizer;
  source: MusicSource;
  link: string;
  yt: YoutubeState;
  files: FilesState;
  now: MediaNow;
  links: SavedMusicLink[];
  adding: boolean;
  error: string;
  dismissed: boolean;
  /** The sidebar lays its secondary entries out as one row to make room for the side player. */
  tight: boolean;
}

export const YOUTUBE_INITIAL: YoutubeState = {
  started: false,
  state: -1,
  title: '',
  author: '',
  videoId: '',
  volume: 60,
  time: 0,
  duration: 0,
  unreachable: false,
  load: 0,
};

export function youtubePlaying(yt: YoutubeState): boolean {
  return yt.state === 1 || yt.state === 3;
}

/** The embed address for a link ("" is the built-in playlist) on a page of `origin`. */
export function embedUrl(link: string, origin: string): string {
  const target = youtubeTarget(link);
  const parameters = `enablejsapi=1&controls=0&iv_load_policy=3&rel=0&modestbranding=1&playsinline=1&autoplay=1&origin=${encodeURIComponent(origin)}`;
  if (target && 'video' in target) return `https://${EMBED_HOST}/embed/${target.video}?loop=1&playlist=${target.video}&${parameters}`;
  const list = target?.list ?? BUILT_IN_PLAYLIST;
  return `https://${EMBED_HOST}/embed/videoseries?list=${list}&loop=1&${parameters}`;
}

function readNow(reply: unknown): MediaNow | null {
  if (typeof reply !== 'object' || reply === null) return null;
  const value = reply as Record<string, unknown>;
  const now: MediaNow = { active: value.active === true };
  if (typeof value.playing === 'boolean') now.playing = value.playing;
  for (const key of ['title', 'artist', 'source', 'art'] as const) {
    const member = value[key];
    if (typeof member === 'string') now[key] = member;
  }
  return now;
}

/** Whether a chosen file is audio the player takes: by its type, else by its name's ending. */
export function isAudioFile(file: { name: string; type: string }): boolean {
  const name = file.name.toLowerCase();
  return file.type.startsWith('audio/') || FILE_ENDINGS.some((ending) => name.endsWith(ending));
}

function messageOf(value: unknown): string {
  return value instanceof Error ? value.message : String(value);
}

export interface PlayerDeps {
  prefs: Prefs;
  store: PageStore;
  desktop: boolean;
  callOp(op: OpName, args: Record<string, unknown>): Promise<unknown>;
  win: Window;
}

type Listener = () => void;

export class MusicPlayer {
  /** Where YouTube's frame may be shown. */
  readonly slots = new SlotRegistry();
  private state: PlayerState;
  private readonly listeners = new Set<Listener>();
  private frame: Window | null = null;
  private listenTimer: number | null = null;
  /** The deadline for YouTube's player to answer; null once it has, or when it does not run. */
  private answerTimer: number | null = null;
  private loads = 0;
  private pollTimer: number | null = null;
  private pollEvery = 0;
  /** A mediaNow request is under way: no other starts until it ends, however slow the native side. */
  private polling = false;
  private audio: HTMLAudioElement | null = null;
  private context: AudioContext | null = null;
  private analyserNode: AnalyserNode | null = null;
  private graphTried = false;

  constructor(private readonly deps: PlayerDeps) {
    const { prefs } = deps;
    this.state = {
      enabled: readPref(prefs, LOCAL_PREFS.music),
      viz: readPref(prefs, LOCAL_PREFS.musicViz),
      source: readPref(prefs, LOCAL_PREFS.musicSource),
      link: readPref(prefs, LOCAL_PREFS.musicLink),
      yt: YOUTUBE_INITIAL,
      files: { queue: [], index: -1, playing: false, time: 0, duration: 0, volume: 70 },
      now: { active: false },
      links: loadSavedLinks(prefs),
      adding: false,
      error: '',
      dismissed: false,
      tight: false,
    };
  }

  get(): PlayerState {
    return this.state;
  }

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The analyser of the file player, once its graph exists. */
  get analyser(): AnalyserNode | null {
    return this.analyserNode;
  }

  /** Listens for the frame's messages, the settings and the page; returns the teardown. */
  start(): () => void {
    const { win, store } = this.deps;
    const onMessage = (event: MessageEvent) => this.onFrameMessage(event);
    const onChange = () => this.readSettings();
    const onVisibility = () => this.pollNow();
    win.addEventListener('message', onMessage);
    win.addEventListener(MUSIC_CHANGE_EVENT, onChange);
    win.document.addEventListener('visibilitychange', onVisibility);
    const stopFollowing = store.subscribe(() => this.followPolling());
    this.followPolling();
    return () => {
      win.removeEventListener('message', onMessage);
      win.removeEventListener(MUSIC_CHANGE_EVENT, onChange);
      win.document.removeEventListener('visibilitychange', onVisibility);
      stopFollowing();
      this.setPolling(0);
      this.stopListening();
      this.stopWaitingForAnswer();
    };
  }

  private set(change: Partial<PlayerState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener();
    this.followPolling();
  }

  private setYoutube(change: Partial<YoutubeState>): void {
    this.set({ yt: { ...this.state.yt, ...change } });
  }

  private setFiles(change: Partial<FilesState>): void {
    this.set({ files: { ...this.state.files, ...change } });
  }

  private readSettings(): void {
    const { prefs } = this.deps;
    const enabled = readPref(prefs, LOCAL_PREFS.music);
    if (!enabled && this.state.enabled) {
      this.set({ yt: YOUTUBE_INITIAL });
      this.audio?.pause();
    }
    this.set({ enabled, viz: readPref(prefs, LOCAL_PREFS.musicViz) });
  }

  /** Settings › Home & sound: turns the player on or off. */
  setEnabled(on: boolean): void {
    writePref(this.deps.prefs, LOCAL_PREFS.music, on);
    this.deps.win.dispatchEvent(new Event(MUSIC_CHANGE_EVENT));
  }

  setVisualizer(viz: MusicVisualizer): void {
    writePref(this.deps.prefs, LOCAL_PREFS.musicViz, viz);
    this.deps.win.dispatchEvent(new Event(MUSIC_CHANGE_EVENT));
  }

  setSource(source: MusicSource): void {
    writePref(this.deps.prefs, LOCAL_PREFS.musicSource, source);
    this.set({ source });
  }

  setLink(link: string): void {
    writePref(this.deps.prefs, LOCAL_PREFS.musicLink, link);
    this.set({ link });
  }

  setError(error: string): void {
    this.set({ error });
  }

  setTight(tight: boolean): void {
    if (tight !== this.state.tight) this.set({ tight });
  }

  setAdding(adding: boolean): void {
    this.set({ adding });
  }

  // YouTube.

  /** Without a link: starts the current one unless already started; with one ("" too): starts it afresh. */
  startYoutube(link?: string): void {
    this.audio?.pause();
    this.set({ error: '', dismissed: false });
    if (link === undefined) {
      if (!this.state.yt.started) this.set({ yt: this.freshYoutube(YOUTUBE_INITIAL.volume) });
    } else {
      writePref(this.deps.prefs, LOCAL_PREFS.musicLink, link);
      this.set({ link: readPref(this.deps.prefs, LOCAL_PREFS.musicLink), yt: this.freshYoutube(this.state.yt.volume) });
    }
    this.setSource('youtube');
  }

  /** A new start of YouTube's player (buffering until it reports), which must answer in time. */
  private freshYoutube(volume: number): YoutubeState {
    this.loads += 1;
    this.waitForAnswer();
    return { ...YOUTUBE_INITIAL, started: true, state: 3, volume, load: this.loads };
  }

  /** Play or Pause: starts YouTube when it does not run, and afresh when it could not be reached. */
  toggleYoutube(): void {
    const { yt, link } = this.state;
    if (!yt.started) this.startYoutube();
    else if (yt.unreachable) this.startYoutube(link);
    else this.youtubeCommand(youtubePlaying(yt) ? 'pauseVideo' : 'playVideo');
  }

  stopYoutube(): void {
    this.set({ yt: YOUTUBE_INITIAL });
  }

  /** (Re)starts the deadline for the current start of YouTube's player to answer. */
  private waitForAnswer(): void {
    this.stopWaitingForAnswer();
    const load = this.loads;
    this.answerTimer = this.deps.win.setTimeout(() => {
      this.answerTimer = null;
      const { yt } = this.state;
      if (yt.started && yt.load === load) this.setYoutube({ unreachable: true, state: -1 });
    }, YOUTUBE_ANSWER_MS);
  }

  private stopWaitingForAnswer(): void {
    if (this.answerTimer !== null) this.deps.win.clearTimeout(this.answerTimer);
    this.answerTimer = null;
  }

  youtubeCommand(func: string, args: unknown[] = []): void {
    this.frame?.postMessage(JSON.stringify({ event: 'command', func, args }), '*');
    if (func === 'setVolume') this.setYoutube({ volume: typeof args[0] === 'number' ? args[0] : 0 });
    // The position shows the second sought at once, so that a key held on the slider steps on
    // from there rather than from where YouTube last reported.
    if (func === 'seekTo' && typeof args[0] === 'number') this.setYoutube({ time: args[0] });
  }

  /** Moves YouTube's player to a whole second within its length. */
  seekYoutube(seconds: number): void {
    const { duration } = this.state.yt;
    if (duration <= 0) return;
    this.youtubeCommand('seekTo', [Math.min(Math.max(0, Math.floor(seconds)), Math.floor(duration)), true]);
  }

  /** The frame of YouTube's player, once loaded (null when it goes): it is then asked to report. */
  attachFrame(frame: Window | null): void {
    this.frame = frame;
    this.stopListening();
    if (!frame) return;
    // The frame may take long to load; its player is asked from now on, and given its time again.
    if (this.answerTimer !== null) this.waitForAnswer();
    let sent = 0;
    const post = () => {
      frame.postMessage(JSON.stringify({ event: 'listening', id: 'tolm', channel: 'widget' }), '*');
      sent += 1;
      if (sent >= LISTEN_TIMES) this.stopListening();
    };
    post();
    this.listenTimer = this.deps.win.setInterval(post, LISTEN_EVERY_MS);
  }

  private stopListening(): void {
    if (this.listenTimer !== null) this.deps.win.clearInterval(this.listenTimer);
    this.listenTimer = null;
  }

  private onFrameMessage(event: MessageEvent): void {
    if (!this.frame || event.source !== this.frame || typeof event.data !== 'string') return;
    let host: string;
    try {
      host = new URL(event.origin).hostname;
    } catch {
      return;
    }
    if (host !== EMBED_HOST && host !== YOUTUBE_WWW_HOST) return;
    let data: unknown;
    try {
      data = JSON.parse(event.data);
    } catch {
      return;
    }
    if (typeof data !== 'object' || data === null) return;
    this.stopWaitingForAnswer();
    const { event: name, info } = data as { event?: unknown; info?: unknown };
    if (name === 'onStateChange' && typeof info === 'number') this.setYoutube({ state: info });
    else if (name === 'onError') this.set({ error: VIDEO_REFUSED });
    else if (name === 'infoDelivery' && typeof info === 'object' && info !== null) this.deliver(info as Record<string, unknown>);
  }

  private deliver(info: Record<string, unknown>): void {
    const change: Partial<YoutubeState> = {};
    if (typeof info.playerState === 'number') change.state = info.playerState;
    if (typeof info.volume === 'number') change.volume = Math.round(info.volume);
    if (typeof info.currentTime === 'number') change.time = info.currentTime;
    if (typeof info.duration === 'number' && info.duration > 0) change.duration = info.duration;
    const video = info.videoData;
    if (typeof video === 'object' && video !== null) {
      const { title, author, video_id: id } = video as Record<string, unknown>;
      if (typeof title === 'string' && title !== '') change.title = title;
      if (typeof author === 'string' && author !== '') change.author = author;
      if (typeof id === 'string' && id !== '') change.videoId = id;
    }
    this.setYoutube(change);
  }

  // Files.

  private element(): HTMLAudioElement {
    if (this.audio) return this.audio;
    const audio = this.deps.win.document.createElement('audio');
    audio.preload = 'metadata';
    audio.volume = 0.7;
    const sync = () =>
      this.setFiles({
        playing: !audio.paused && !audio.ended,
        time: audio.currentTime,
        duration: Number.isFinite(audio.duration) ? audio.duration : 0,
      });
    for (const name of ['play', 'pause', 'timeupdate', 'loadedmetadata', 'durationchange']) audio.addEventListener(name, sync);
    audio.addEventListener('ended', () => {
      sync();
      const at = this.currentIndex();
      if (at >= 0 && at + 1 < this.state.files.queue.length) this.playFile(at + 1);
    });
    audio.addEventListener('error', () => {
      if (this.currentIndex() >= 0) this.set({ error: FILE_FAILED });
    });
    // A file that plays after all (pressed again, or the next one) takes its failure with it.
    audio.addEventListener('playing', () => {
      if (this.state.error === FILE_REFUSED || this.state.error === FILE_FAILED) this.set({ error: '' });
    });
    this.audio = audio;
    return audio;
  }

  private ensureGraph(audio: HTMLAudioElement): void {
    if (this.graphTried) {
      void this.context?.resume().catch(() => {});
      return;
    }
    this.graphTried = true;
    try {
      const context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      analyser.smoothingTimeConstant = 0;
      analyser.minDecibels = -85;
      analyser.maxDecibels = -20;
      context.createMediaElementSource(audio).connect(analyser);
      analyser.connect(context.destination);
      this.context = context;
      this.analyserNode = analyser;
    } catch {
      this.context = null;
      this.analyserNode = null;
    }
  }

  /** The queue entry whose address the element plays; -1 for none. */
  currentIndex(): number {
    const source = this.audio?.currentSrc || this.audio?.src || '';
    return source === '' ? -1 : this.state.files.queue.findIndex((entry) => entry.url === source);
  }

  addFiles(files: readonly File[]): void {
    const audioFiles = files.filter(isAudioFile).slice(0, FILES_LIMIT);
    if (audioFiles.length === 0) {
      this.set({ error: NO_AUDIO_FILES });
      return;
    }
    const { queue } = this.state.files;
    const wasEmpty = queue.length === 0;
    const known = new Set(queue.map((entry) => entry.id));
    const added: FileEntry[] = [];
    for (const file of audioFiles) {
      const id = `${file.name}:${file.size}:${file.lastModified}`;
      if (known.has(id)) continue;
      known.add(id);
      added.push({ id, name: file.name.replace(/\.[^.]*$/, ''), url: URL.createObjectURL(file) });
    }
    this.setSource('files');
    if (added.length === 0) return;
    this.setFiles({ queue: [...queue, ...added] });
    if (wasEmpty || !this.audio || this.audio.paused) this.playFile(queue.length);
  }

  playFile(index: number): void {
    const entry = this.state.files.queue[index];
    if (!entry) return;
    this.set({ error: '', dismissed: false, yt: YOUTUBE_INITIAL });
    this.setSource('files');
    const audio = this.element();
    this.ensureGraph(audio);
    if (audio.src !== entry.url) {
      audio.src = entry.url;
      audio.currentTime = 0;
    }
    this.setFiles({ index });
    audio.play().catch(() => this.set({ error: FILE_REFUSED }));
  }

  fileCommand(command: 'stop' | 'toggle' | 'previous' | 'next'): void {
    const audio = this.audio;
    const at = this.currentIndex();
    switch (command) {
      case 'stop':
        if (audio) {
          audio.pause();
          audio.currentTime = 0;
        }
        return;
      case 'toggle':
        if (at < 0 || !audio) return this.playFile(0);
        if (audio.paused) {
          this.set({ yt: YOUTUBE_INITIAL });
          this.ensureGraph(audio);
          audio.play().catch(() => this.set({ error: FILE_REFUSED }));
        } else audio.pause();
        return;
      case 'previous':
        if (audio && audio.currentTime > REWIND_AFTER_S) audio.currentTime = 0;
        else if (at > 0) this.playFile(at - 1);
        return;
      case 'next':
        if (at >= 0 && at + 1 < this.state.files.queue.length) this.playFile(at + 1);
        return;
    }
  }

  seekFile(seconds: number): void {
    const audio = this.audio;
    if (!audio || !Number.isFinite(audio.duration)) return;
    audio.currentTime = Math.min(Math.max(0, seconds), audio.duration);
    // Shown at once, as YouTube's is: the element reports its new time only with its next
    // event, and a key held on the slider would step on from the old one meanwhile.
    this.setFiles({ time: audio.currentTime });
  }

  setFileVolume(value: number): void {
    const volume = Math.min(100, Math.max(0, value));
    if (this.audio) this.audio.volume = volume / 100;
    this.setFiles({ volume });
  }

  removeFile(index: number): void {
    const { queue } = this.state.files;
    const entry = queue[index];
    if (!entry) return;
    const audio = this.audio;
    if (audio && audio.src === entry.url) {
      audio.pause();
      audio.removeAttribute('src');
      audio.load();
    }
    URL.revokeObjectURL(entry.url);
    const rest = queue.filter((_, at) => at !== index);
    const loaded = audio?.src ? rest.findIndex((item) => item.url === audio.src) : -1;
    this.setFiles({ queue: rest, index: loaded });
  }

  // Other apps.

  private followPolling(): void {
    const { store, desktop } = this.deps;
    const musicVisible = store.get().page === 'music';
    const wanted = this.state.enabled && desktop && (musicVisible || this.state.source === 'pc');
    this.setPolling(wanted ? (musicVisible ? POLL_VISIBLE_MS : POLL_HIDDEN_MS) : 0);
  }

  private setPolling(every: number): void {
    if (every === this.pollEvery) return;
    const { win } = this.deps;
    if (this.pollTimer !== null) win.clearInterval(this.pollTimer);
    this.pollTimer = null;
    const starting = this.pollEvery === 0;
    this.pollEvery = every;
    if (every === 0) return;
    this.pollTimer = win.setInterval(() => this.pollNow(), every);
    if (starting) this.pollNow();
  }

  private pollNow(): void {
    if (this.pollEvery === 0 || this.polling) return;
    if (this.deps.win.document.visibilityState === 'hidden') return;
    this.polling = true;
    this.deps
      .callOp('mediaNow', { prefer: 'any' })
      .then(
        (reply) => {
          const now = readNow(reply);
          if (!now) return;
          const fresh = now.title !== undefined && now.title !== '' && now.title !== this.state.now.title;
          this.set(fresh ? { now, dismissed: false } : { now });
        },
        () => {},
      )
      .finally(() => {
        this.polling = false;
      });
  }

  otherCommand(action: 'toggle' | 'next' | 'previous'): void {
    this.set({ error: '' });
    this.deps.callOp('mediaControl', { prefer: 'any', action }).then(
      () => this.deps.win.setTimeout(() => this.pollNow(), CONTROL_RECHECK_MS),
      (failure: unknown) => this.set({ error: messageOf(failure) }),
    );
  }

  openApp(app: 'spotify' | 'ytmusic'): void {
    this.deps.callOp('openMusicApp', { app }).catch((failure: unknown) => this.set({ error: messageOf(failure) }));
  }

  // Saved links.

  saveLink(link: SavedMusicLink): void {
    const links = mergeSavedLink(this.state.links, link);
    storeSavedLinks(this.deps.prefs, links);
    this.set({ links });
  }

  removeLink(key: string): void {
    const links = removeSavedLink(this.state.links, key);
    storeSavedLinks(this.deps.prefs, links);
    this.set({ links });
  }

  /** A YouTube link plays here; any other opens in its app or site. */
  openLink(link: { provider: string; url: string }): void {
    if (link.provider === 'youtube' || link.provider === 'ytmusic') {
      this.startYoutube(link.url);
      return;
    }
    this.set({ error: '' });
    this.deps.callOp('openMusicLink', { url: link.url }).catch((failure: unknown) => this.set({ error: messageOf(failure) }));
  }

  /** The user hid the mini player: it stays hidden until something new plays. */
  dismiss(): void {
    this.set({ dismissed: true, yt: YOUTUBE_INITIAL });
    this.audio?.pause();
  }
}
