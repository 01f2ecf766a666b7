/**
 * The page's end of the native side: the call wrapper every screen uses, the
 * snapshot re-read, the banner (with its known-issue hint) and the toast, and
 * the page's reaction to every native event. It owns no rendering; it writes
 * the page store, which the screens render.
 */
import { pageFor, type PageId } from '../frame/pages';
import type { SheetId } from '../frame/sheets';
import type { Platform } from '../platform/platform';
import type { Prefs } from '../platform/prefs';
import { LOCAL_PREFS, readPref } from '../settings/local-prefs';
import { latestRequest } from '../state/latest-request';
import { ENDING_PHASES, isBusy, isOperation } from '../state/operation';
import { isGameRunning, selectedGameOf } from '../state/snapshot';
import { isShownAt, NO_SOURCE, type BannerSource, type PageStore, type Place } from '../state/store';
import { readKnownIssue } from './known-issue';
import { operationKind, type OpCallArgs, type OpName, type OpReply } from './ops';

/** The ops whose failure the banner's Retry repeats through the Play action. */
const RETRYABLE_OPS: ReadonlySet<OpName> = new Set(['install', 'launch']);

/**
 * The sheet a failure's own "Report this" opens: a failure elsewhere stays while it is open, to be
 * reported, and shows again when the player is back. ("View log" opens a drawer beside the page,
 * where the page's failure stays in view.)
 */
const FAILURE_SHEETS: ReadonlySet<SheetId> = new Set(['report']);

export const TOAST_MS = 6000;
export const CRASH_RELOAD_MESSAGE = 'The page stopped unexpectedly and was reloaded.';

/** What the page frame does for the bridge: navigation, sheets and the Play action. */
export interface FrameActions {
  navigate(page: PageId): void;
  /** Opens a sheet by id; "" closes the open one. */
  openSheet(sheet: SheetId): void;
  /** The Play button's action for the selected game. */
  primaryAction(): void;
  /** Opens the selected game's log. */
  openGameLog(): void;
}

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ControllerDeps {
  platform: Platform;
  store: PageStore;
  prefs: Prefs;
  sounds: { play(name: 'installed'): void };
  /** The performance recorder's mark, when the recorder runs. */
  mark?: ((name: string, start: number) => void) | undefined;
  /** The clock `mark` measures with. */
  now: () => number;
  timers: Timers;
}

function gameIdOf(args: unknown): string | null {
  const id = (args as { id?: unknown; gameId?: unknown } | null | undefined)?.id ?? (args as { gameId?: unknown } | null | undefined)?.gameId;
  return typeof id === 'string' ? id : null;
}

function messageOf(value: unknown): string {
  return value instanceof Error ? value.message : String(value);
}

export class PageController {
  private frame: FrameActions;
  /** The known-issue look-up of each banner text: only the current text's answer lands. */
  private readonly hints = latestRequest();
  /** The game of the last install or launch this page asked for. */
  private startedFor: string | null = null;
  /** The place that started the operation under way, until that operation's ending arrives. */
  private claim: Place | null = null;
  private toastTimer: unknown = null;
  /** The toast that tells of a launch under way: it lasts until that launch's record is no longer busy. */
  private launchNotice: { gameId: string; serial: number } | null = null;
  private gameModeGame: string | null = null;
  private selectionSeen = false;
  private selectedId: string | null = null;
  private cancels = 0;
  /**
   * The game whose exit the native side announced last, until the next operation record: a
   * "ready" for that game is its end ("Game closed"), which toasts nothing.
   */
  private exitedGame: string | null = null;

  constructor(private readonly deps: ControllerDeps) {
    const { store } = deps;
    this.frame = {
      navigate: (page) => store.update({ page }),
      openSheet: (sheet) => store.update({ sheet }),
      primaryAction: () => {},
      openGameLog: () => store.update({ sheet: 'details' }),
    };
  }

  get desktop(): boolean {
    return this.deps.platform.desktop;
  }

  /** The shell loaded this page again because the one before it crashed. */
  get reloadedAfterCrash(): boolean {
    return this.deps.platform.reloadedAfterCrash;
  }

  get frameActions(): FrameActions {
    return this.frame;
  }

  /** The frame replaces the actions it implements itself. */
  attachFrame(actions: Partial<FrameActions>): void {
    this.frame = { ...this.frame, ...actions };
  }

  /**
   * How many times this page has asked to cancel the running operation. An operation that fails
   * after the count has moved since it started was stopped by the user.
   */
  get cancelRequests(): number {
    return this.cancels;
  }

  /**
   * Runs one op; rejects with the native message unchanged (or the preview message). An op that
   * starts a long operation claims it for the place the player is at, so that the operation's
   * failure shows there, and tells the tracker what it is.
   */
  async callOp<K extends OpName>(op: K, ...[args = {}]: OpCallArgs<K>): Promise<OpReply<K>> {
    const { store } = this.deps;
    const start = this.deps.now();
    if (op === 'cancel') this.cancels += 1;
    const kind = operationKind(op, args);
    const claim = kind === null ? null : this.claimOperation();
    if (kind !== null) store.expectOperation(kind);
    try {
      return (await this.deps.platform.dispatch(op, args)) as OpReply<K>;
    } catch (failure) {
      // Nothing started, so nothing of it will end.
      if (claim !== null && this.claim === claim) this.claim = null;
      if (kind !== null) store.forgetExpected(kind);
      throw failure;
    } finally {
      this.deps.mark?.(op, start);
    }
  }

  /**
   * Claims the next operation's ending for the place the player is at now (an op started another
   * way than through `callOp` asks for this itself); the claim lasts until that ending arrives.
   */
  claimOperation(): Place {
    const { page, sheet } = this.deps.store.get();
    this.claim = { page, sheet };
    return this.claim;
  }

  /** `callOp`, then `refreshSnapshot`, then the reply; undefined after a failure, which went to the banner. */
  async runOp<K extends OpName>(op: K, ...call: OpCallArgs<K>): Promise<OpReply<K> | undefined> {
    const { page, sheet } = this.deps.store.get();
    const retry = RETRYABLE_OPS.has(op);
    const gameId = gameIdOf(call[0]);
    if (retry) {
      this.startedFor = gameId;
      // A new install or launch of a game replaces the failure of its last one.
      if (gameId !== null && this.deps.store.get().bannerSource.gameId === gameId) this.clearBanner();
    }
    try {
      const reply = await this.callOp(op, ...call);
      await this.refreshSnapshot();
      return reply;
    } catch (failure) {
      this.reportError(failure, { page, sheet, retry, gameId: retry ? gameId : null });
      return undefined;
    }
  }

  /** Re-reads the snapshot (desktop window only); a failure passes to the caller. */
  async refreshSnapshot(): Promise<void> {
    if (!this.desktop) return;
    this.deps.store.setSnapshot(await this.callOp('snapshot'));
  }

  /**
   * Shows a failure where the player is: in the open sheet, or with none on the page, unless
   * `source` names the place that caused it; a failure of a place the player has left shows as a
   * toast instead. Only an install or launch failure offers Retry. `note` is what the page did
   * about it, shown below the message.
   */
  reportError(value: unknown, source: Partial<BannerSource> = {}, note = ''): void {
    const { page, sheet } = this.deps.store.get();
    this.setBanner(messageOf(value), { page, sheet, retry: false, gameId: null, ...source }, note);
  }

  /** A failure the native side reported on its own: it belongs to the page, behind any sheet. */
  private reportNative(value: unknown, retry = false, gameId: string | null = null): void {
    this.reportError(value, { sheet: '', retry, gameId });
  }

  clearBanner(): void {
    this.setBanner('', NO_SOURCE);
  }

  showToast(text: string): void {
    const { store } = this.deps;
    // A toast hidden while held must not leave the next one held.
    const held = text === '' ? false : store.get().toastHeld;
    store.update({ toast: text, toastSerial: store.get().toastSerial + 1, toastHeld: held });
    this.armToastTimer();
  }

  /**
   * A toast for a launch the page has just started: it stays while the launch runs and goes once
   * the game's record leaves the busy phases (the game runs, or the launch failed or was
   * cancelled), so it never says "Launching…" beside a game that already plays.
   */
  showLaunchNotice(text: string, gameId: string): void {
    this.showToast(text);
    this.launchNotice = { gameId, serial: this.deps.store.get().toastSerial };
    this.armToastTimer();
  }

  /** Takes the launch toast down when it still shows; the launch it told of did not start. */
  endLaunchNotice(): void {
    const notice = this.launchNotice;
    this.launchNotice = null;
    if (notice && this.deps.store.get().toastSerial === notice.serial) this.showToast('');
  }

  /** The pointer is over the toast or focus is inside it: it stays until released. */
  setToastHeld(held: boolean): void {
    if (this.deps.store.get().toastHeld === held) return;
    this.deps.store.update({ toastHeld: held });
    this.armToastTimer();
  }

  /**
   * Starts the page's side of the bridge: the first snapshot, the native events,
   * the update check, and the toast that tells of a reload after a crash. Does
   * nothing in the browser preview. Returns the teardown.
   */
  start(): () => void {
    const stopPlace = this.followPlace();
    if (!this.desktop) return stopPlace;
    const { platform, store } = this.deps;
    const stopFollowing = store.subscribe(() => this.followSelection());
    this.refreshOrReport();
    const stopListening = platform.onEvent((event, payload) => this.handleEvent(event, payload));
    if (platform.reloadedAfterCrash) this.showToast(CRASH_RELOAD_MESSAGE);
    platform.invoke('check_update').then(
      (info) => store.update({ updateInfo: info }),
      () => {},
    );
    return () => {
      stopPlace();
      stopListening();
      stopFollowing();
      if (this.toastTimer !== null) this.deps.timers.clearTimeout(this.toastTimer);
      this.toastTimer = null;
    };
  }

  handleEvent(event: string, payload: unknown): void {
    switch (event) {
      case 'operation':
        this.onOperation(payload);
        break;
      case 'state-changed':
        this.refreshOrReport();
        break;
      case 'close-blocked':
        this.reportNative(payload);
        break;
      case 'game-failure':
        // A game that ended badly: its launch is what Retry repeats.
        this.reportNative(payload, true, this.startedFor);
        break;
      case 'crash-diagnosis':
        this.onCrashDiagnosis(payload);
        break;
      case 'window-shown':
        this.onWindowShown(payload);
        break;
      case 'game-exited':
        this.exitedGame = typeof payload === 'string' ? payload : null;
        this.onGameExited(payload);
        break;
      case 'tray-action':
        this.onTrayAction(payload);
        break;
      case 'tray-navigate':
        this.frame.openSheet('');
        this.frame.navigate(pageFor(String(payload)).id);
        break;
    }
  }

  private refreshOrReport(): void {
    this.refreshSnapshot().catch((failure: unknown) => {
      this.deps.store.settle();
      this.reportNative(failure);
    });
  }

  /**
   * A failure shows only at its place: once the player goes elsewhere (another page, another
   * sheet, the sheet closed) it is dropped, never carried along to show up later.
   */
  private followPlace(): () => void {
    const { store } = this.deps;
    let last: Place = { page: store.get().page, sheet: store.get().sheet };
    return store.subscribe(() => {
      const state = store.get();
      if (state.page === last.page && state.sheet === last.sheet) return;
      last = { page: state.page, sheet: state.sheet };
      if (state.banner === '' || isShownAt(state.bannerSource, state) || FAILURE_SHEETS.has(state.sheet)) return;
      this.clearBanner();
    });
  }

  private setBanner(text: string, source: BannerSource, note = ''): void {
    const { store, platform } = this.deps;
    const state = store.get();
    if (text !== '' && !isShownAt(source, state)) {
      // Its place is not in front of the player: said in passing, unless it shows here already.
      if (!(state.banner === text && isShownAt(state.bannerSource, state))) this.showToast(text);
      return;
    }
    if (state.banner === text) {
      store.update({ bannerSource: source, bannerNote: note });
      return;
    }
    const current = this.hints.begin();
    store.update({ banner: text, bannerSource: source, bannerNote: note, hint: null });
    if (!platform.desktop || text === '') return;
    this.callOp('matchIssue', { message: text }).then(
      (reply) => {
        // A hint for a message that has since been replaced is stale.
        if (current()) store.update({ hint: readKnownIssue(reply) });
      },
      () => {},
    );
  }

  private armToastTimer(): void {
    const { store, timers } = this.deps;
    if (this.toastTimer !== null) timers.clearTimeout(this.toastTimer);
    this.toastTimer = null;
    const { toast, toastHeld, toastSerial } = store.get();
    if (toast === '' || toastHeld || this.launchNotice?.serial === toastSerial) return;
    this.toastTimer = timers.setTimeout(() => {
      this.toastTimer = null;
      store.update({ toast: '' });
    }, TOAST_MS);
  }

  private onOperation(payload: unknown): void {
    if (!isOperation(payload)) return;
    const { store, sounds } = this.deps;
    const gameEnded = payload.gameId === this.exitedGame;
    this.exitedGame = null;
    const claim = this.claim;
    if (claim !== null && (ENDING_PHASES.has(payload.phase) || payload.error)) this.claim = null;
    store.setOperation(payload);
    if (payload.error && payload.gameId !== store.get().crashGame) {
      // A job's failure shows where it was started from; Retry repeats it when it ended the
      // install or launch this page started.
      const retry = payload.gameId !== '' && payload.gameId === this.startedFor;
      const place = claim ?? { page: store.get().page, sheet: '' as const };
      this.reportError(payload.error, { page: place.page, sheet: place.sheet, retry, gameId: payload.gameId || null });
    }
    if (this.launchNotice?.gameId === payload.gameId && !isBusy(payload)) this.endLaunchNotice();
    if (payload.phase === 'ready') {
      sounds.play('installed');
      if (payload.message && !gameEnded) this.showToast(payload.message);
    }
    if (!isBusy(payload)) this.refreshOrReport();
  }

  private onCrashDiagnosis(payload: unknown): void {
    if (typeof payload !== 'object' || payload === null) return;
    const { gameId, diagnosis } = payload as { gameId?: unknown; diagnosis?: unknown };
    if (typeof gameId !== 'string') return;
    this.deps.store.update({ crashGame: gameId, crashCard: { gameId, diagnosis } });
  }

  /** Reads the crash finding of the selected game whenever the selection changes. */
  private followSelection(): void {
    const { store } = this.deps;
    const id = selectedGameOf(store.get().snapshot)?.id ?? null;
    if (this.selectionSeen && id === this.selectedId) return;
    this.selectionSeen = true;
    this.selectedId = id;
    if (id === null) {
      store.update({ crashCard: null, crashGame: null });
      return;
    }
    this.callOp('crashDiagnosis', { id }).then(
      (finding) => {
        if (selectedGameOf(store.get().snapshot)?.id !== id) return;
        store.update(
          finding === null || finding === undefined
            ? { crashCard: null, crashGame: null }
            : { crashCard: { gameId: id, diagnosis: finding }, crashGame: id },
        );
      },
      () => {},
    );
  }

  private onWindowShown(gameId: unknown): void {
    if (typeof gameId !== 'string') return;
    const mode = readPref(this.deps.prefs, LOCAL_PREFS.gameMode);
    if (mode === 'open') return;
    this.gameModeGame = gameId;
    this.callOp(mode === 'tray' ? 'launcherHide' : 'launcherMinimize').catch((failure: unknown) =>
      this.reportNative(failure),
    );
  }

  private onGameExited(gameId: unknown): void {
    if (typeof gameId !== 'string' || gameId !== this.gameModeGame) return;
    this.gameModeGame = null;
    this.callOp('launcherRestore').catch((failure: unknown) => this.reportNative(failure));
  }

  private onTrayAction(action: unknown): void {
    if (action !== 'stop') {
      this.frame.primaryAction();
      return;
    }
    const snapshot = this.deps.store.get().snapshot;
    const game = selectedGameOf(snapshot);
    if (game && isGameRunning(snapshot, game.id)) void this.runOp('stop', { id: game.id });
  }
}

