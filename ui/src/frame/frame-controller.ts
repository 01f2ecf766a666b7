/**
 * What the page's frame does, apart from drawing it: navigation with its
 * kept-alive pages and remembered scroll offsets, the one open sheet, the Play
 * action, the keyboard shortcuts, the command palette's entries, a drop onto
 * the window, the tray status and the first-run tour. The DOM side of a page
 * change (transition, scroll, focus) is the view's, which the frame attaches.
 */
import type { PageController } from '../page/controller';
import type { Prefs } from '../platform/prefs';
import { LOCAL_PREFS, writePref } from '../settings/local-prefs';
import type { SoundName } from '../sound/voices';
import { playStep, type PlayStep } from '../games/game-state';
import { newGameMemory } from '../format';
import { readInstances, type NewGameProposal } from '../imports/model';
import { isBusy } from '../state/operation';
import { FALLBACK_SNAPSHOT, isGameRunning, selectedAccountOf, selectedGameOf, type Game } from '../state/snapshot';
import type { PageStore } from '../state/store';
import { pageFor, type PageId } from './pages';
import { keepPlace, recallPlace } from './place-memory';
import type { SheetId } from './sheets';
import type { PaletteAction, PaletteEntry } from './palette';
import type { ShortcutAction } from './shortcuts';
import { TOUR_STEPS } from './tour';
import { followTrayStatus } from './tray-status';

export const DROP_ONE_MESSAGE = 'Drop one file or game folder at a time.';
export const CREATE_GAME_FIRST_MESSAGE = 'Create a game first, then choose it as the import destination.';
export const SKIN_DROP_EVENT = 'tolm-skin-drop';

/** Pages that are created on their first visit and then stay alive, hidden while another page shows. */
export const KEPT_ALIVE: ReadonlySet<string> = new Set(['discover', 'servers']);

/** Scrolling this soon after a page change is the page settling, not the user. */
export const SCROLL_SETTLE_MS = 500;

export interface FrameView {
  /** Performs `show` (which updates the store) as a page change from `from` to `to`. */
  changePage(from: string, to: string, show: () => void): void;
  /** The content's scroll offset now. */
  scrollOffset(): number;
}

export interface FrameDeps {
  store: PageStore;
  controller: PageController;
  prefs: Prefs;
  playSound(name: SoundName): void;
  /** Monotonic milliseconds. */
  now(): number;
  /** Sends the in-page event for a PNG dropped on the skins page. */
  sendSkinDrop(path: string): void;
  /** The web view's session storage, where the player's place outlives a crash of the page; absent, nothing is kept. */
  session?: Prefs;
}

export class FrameController {
  private view: FrameView | null = null;
  private readonly scrolls = new Map<string, number>();
  private changedAt = Number.NEGATIVE_INFINITY;
  /** The page the last navigation goes to; the store shows it once the page change has run. */
  private destination: PageId;
  /** Classifications and reviews under way. */
  private inspections = 0;
  /** Stops keeping the player's place. */
  private teardownPlace: () => void = () => {};

  constructor(private readonly deps: FrameDeps) {
    this.destination = deps.store.get().page;
    deps.controller.attachFrame({
      navigate: (page) => this.navigate(page),
      openSheet: (sheet) => this.openSheet(sheet),
      primaryAction: () => this.primaryAction(),
      openGameLog: () => this.openDetails('logs'),
    });
  }

  attachView(view: FrameView | null): void {
    this.view = view;
  }

  /**
   * In the desktop window: the place the page comes back to after a crash (and, after one, the
   * page there), the tray status, the tour and the count of other launchers' games. Returns the
   * teardown.
   */
  start(): () => void {
    const { store, controller, prefs, session } = this.deps;
    if (!controller.desktop) return () => {};
    if (session) {
      const cameBack = controller.reloadedAfterCrash && this.returnTo(session);
      this.teardownPlace = keepPlace(session, () => store.get(), store.subscribe, cameBack);
    }
    // An unreadable key counts as a finished tour: better no tour than one on every start.
    const tourKey = prefs.read(LOCAL_PREFS.tourDone.key);
    if (tourKey !== undefined && !LOCAL_PREFS.tourDone.read(tourKey, prefs)) store.update({ tourOpen: true, tourStep: 1 });
    const stopTray = followTrayStatus(
      () => store.get().snapshot,
      store.subscribe,
      (status) => controller.callOp('trayStatus', status),
    );
    const stopCounting = this.followMigrationCount();
    return () => {
      this.teardownPlace();
      stopTray();
      stopCounting();
    };
  }

  /** Shows the page (and sheet) the player was at when the page before this one crashed: whether one was kept. */
  private returnTo(session: Prefs): boolean {
    const place = recallPlace(session);
    if (!place) return false;
    this.deps.store.update({ settingsSection: place.settingsSection, detailsTab: place.detailsTab });
    if (place.page !== pageFor(this.destination).id) this.navigate(place.page);
    if (place.sheet !== '') this.openSheet(place.sheet);
    return true;
  }

  // Navigation and sheets.

  navigate(target: PageId): void {
    const { store } = this.deps;
    // The offset as the page is left: a scroll just before the click may not have sent its event yet.
    if (this.view) this.rememberScroll(store.get().page, this.view.scrollOffset());
    const from = this.destination;
    this.destination = target;
    const show = () => {
      const visited = store.get().visited;
      const id = target;
      this.changedAt = this.deps.now();
      store.update({ page: target, visited: visited.includes(id) ? visited : [...visited, id] });
    };
    if (this.view) this.view.changePage(from, target, show);
    else show();
  }

  /** The content's scroll offset of a page, as last remembered (0 when none). */
  scrollOf(page: string): number {
    return this.scrolls.get(pageFor(page).id) ?? 0;
  }

  /** Remembers the content's offset of a page (on a scroll, or as it is left), except while the page settles after a change. */
  rememberScroll(page: string, offset: number): void {
    if (this.deps.now() - this.changedAt < SCROLL_SETTLE_MS) return;
    this.scrolls.set(pageFor(page).id, offset);
  }

  openSheet(sheet: SheetId, data: unknown = null): void {
    this.deps.store.update({ sheet, sheetData: data });
  }

  closeSheet(): void {
    this.openSheet('');
  }

  openPalette(): void {
    this.deps.store.update({ paletteQuery: '', sheet: 'palette', sheetData: null });
  }

  openDetails(tab: string): void {
    this.deps.store.update({ detailsTab: tab, sheet: 'details', sheetData: null });
  }

  // The Play action.

  primaryAction(): void {
    const { snapshot } = this.deps.store.get();
    const game = selectedGameOf(snapshot);
    this.play(game, playStep(snapshot, game, 'home'));
  }

  /** Play on a game of a list (Library, Recent games): selects it first, then any busy operation holds it back. */
  async playListed(id: string): Promise<void> {
    if (!(await this.ensureSelected(id))) return;
    const { snapshot } = this.deps.store.get();
    const game = snapshot.data.games.find((item) => item.id === id) ?? null;
    if (game) this.play(game, playStep(snapshot, game, 'list'));
  }

  /** Selects the game unless it is selected; false when the selection failed (the banner has the message). */
  async ensureSelected(id: string): Promise<boolean> {
    if (selectedGameOf(this.deps.store.get().snapshot)?.id === id) return true;
    return (await this.deps.controller.runOp('selectGame', { id })) !== undefined;
  }

  private play(game: Game | null, step: PlayStep): void {
    switch (step) {
      case 'create':
        return this.openSheet('install');
      case 'stop':
        return this.openSheet('stop');
      case 'wait':
        return;
      case 'accounts':
        return this.openSheet('accounts');
      case 'install':
        if (game) void this.startOperation('install', game.id, 'planning');
        return;
      case 'launch':
        if (game) void this.launch(game.id);
        return;
    }
  }

  /** Forgets the game's crash finding, here and in its folder. */
  dismissCrash(id: string): void {
    const { store, controller } = this.deps;
    if (store.get().crashCard?.gameId !== id) return;
    controller.callOp('dismissCrash', { id }).catch(() => {});
    store.update({ crashCard: null, crashGame: null });
  }

  /** Launches the game: its crash finding goes first, then the launch sound; false when the launch failed (the banner has it). */
  launch(id: string): Promise<boolean> {
    const { store, controller, playSound } = this.deps;
    controller.clearBanner();
    this.dismissCrash(id);
    playSound('launch');
    store.update({ launchSignal: store.get().launchSignal + 1 });
    return this.startOperation('launch', id, 'launching');
  }

  /** Runs a start op with the game shown active at once, in the phase its first record will have. */
  private async startOperation(op: 'install' | 'launch', id: string, phase: string, server?: string): Promise<boolean> {
    const { store, controller } = this.deps;
    store.showStarting({ id: '', gameId: id, phase, message: '', done: 0, total: 0, files: 0, speed: 0, error: null });
    const args = server === undefined ? { id } : { id, server };
    if ((await controller.runOp(op, args)) !== undefined) return true;
    store.settle();
    return false;
  }

  /**
   * Join on the Servers page: starts the game straight into the server. It installs a game that is
   * not installed yet (the player presses Join again), and asks for an account when none is chosen.
   */
  async joinServer(id: string, address: string, serverName: string): Promise<void> {
    const { store, controller, playSound } = this.deps;
    const before = store.get().snapshot;
    const game = before.data.games.find((item) => item.id === id);
    if (isBusy(before.operation) || !game) return;
    if (isGameRunning(before, id)) {
      controller.showToast(`${game.name} is already running. Use Multiplayer in the game to join ${serverName}.`);
      return;
    }
    if (!(await this.ensureSelected(id))) return;
    if (!game.installed) {
      controller.showToast(`Installing ${game.name} first. Press Join again when it's ready.`);
      await this.startOperation('install', id, 'planning');
      return;
    }
    if (!selectedAccountOf(store.get().snapshot)) {
      this.openSheet('accounts');
      return;
    }
    controller.clearBanner();
    playSound('launch');
    const starting = `Starting ${game.name} and joining ${serverName}…`;
    controller.showToast(starting);
    store.update({ launchSignal: store.get().launchSignal + 1 });
    // A start that failed takes back its notice: the failure shows instead.
    if (!(await this.startOperation('launch', id, 'launching', address)) && store.get().toast === starting) controller.showToast('');
  }

  // Games by position.

  /** Selects the game at a position of the stored list (1 = first); nothing when there is none. */
  selectPosition(position: number): void {
    const game = this.deps.store.get().snapshot.data.games[position - 1];
    if (game) void this.deps.controller.runOp('selectGame', { id: game.id });
  }

  /** Selects the previous or next game of the stored list, wrapping at both ends. */
  step(by: -1 | 1): void {
    const { snapshot } = this.deps.store.get();
    const games = snapshot.data.games;
    if (games.length === 0) return;
    const at = games.findIndex((game) => game.id === selectedGameOf(snapshot)?.id);
    const next = games[(at + by + games.length) % games.length];
    if (next) void this.deps.controller.runOp('selectGame', { id: next.id });
  }

  runShortcut(action: ShortcutAction): void {
    switch (action.kind) {
      case 'palette':
        return this.openPalette();
      case 'primary':
        return this.primaryAction();
      case 'createGame':
        return this.openSheet('install');
      case 'navigate':
        this.navigate(action.page);
        return this.closeSheet();
      case 'selectPosition':
        return this.selectPosition(action.position);
      case 'step':
        return this.step(action.by);
    }
  }

  /** Closes the palette, then runs the entry. */
  runPaletteEntry(entry: PaletteEntry): void {
    this.closeSheet();
    this.runPaletteAction(entry.action);
  }

  private runPaletteAction(action: PaletteAction): void {
    const { controller } = this.deps;
    switch (action.kind) {
      case 'primary':
        return this.primaryAction();
      case 'sheet':
        return this.openSheet(action.sheet);
      case 'navigate':
        return this.navigate(action.page);
      case 'openFolder':
        void controller.runOp('openFolder', { id: action.id });
        return;
      case 'select':
        void controller.runOp('selectGame', { id: action.id });
        return;
    }
  }

  // Drag and drop.

  setDropHover(hover: boolean): void {
    if (this.deps.store.get().dropHover !== hover) this.deps.store.update({ dropHover: hover });
  }

  /**
   * One dropped (or chosen) path: a PNG on the Skins page goes to the skin editor; anything else
   * is classified and opens the migration hub, the review of a game folder or the smart drop sheet.
   */
  async handleDrop(paths: readonly string[]): Promise<void> {
    const { store, controller } = this.deps;
    this.setDropHover(false);
    const [path] = paths;
    if (paths.length !== 1 || path === undefined) {
      controller.reportError(DROP_ONE_MESSAGE);
      return;
    }
    if (pageFor(store.get().page).id === 'skins' && path.toLowerCase().endsWith('.png')) {
      this.deps.sendSkinDrop(path);
      return;
    }
    await this.inspecting(async () => {
      const classification = await controller.callOp('classifyDrop', { source: path });
      if (classification?.kind === 'instance') {
        this.openSheet('migrate-hub', { instance: classification.instance });
      } else if (classification?.kind === 'launcher') {
        await this.reviewForSelected(path);
      } else {
        this.openSheet('smartDrop', classification);
      }
    });
  }

  /** The review of a dropped item for a game the user chose, which becomes the selected game first. */
  reviewInto(id: string, source: string): Promise<void> {
    const { store, controller } = this.deps;
    return this.inspecting(async () => {
      if (selectedGameOf(store.get().snapshot)?.id !== id) await controller.callOp('selectGame', { id });
      await controller.refreshSnapshot();
      await this.openReview(id, source);
    });
  }

  /** Creates the game a dropped pack proposes, then reviews the pack for it. */
  createThenReview(proposal: NewGameProposal, source: string): Promise<void> {
    const { store, controller } = this.deps;
    return this.inspecting(async () => {
      const memory = newGameMemory(store.get().snapshot.ramMB);
      const game = await controller.callOp('createGame', { ...proposal, memory });
      await controller.refreshSnapshot();
      await this.openReview(game.id, source);
    });
  }

  /** A Modrinth link downloaded into the review cache and reviewed for the selected game. */
  inspectLink(url: string): Promise<void> {
    const { store, controller } = this.deps;
    return this.inspecting(async () => {
      const game = selectedGameOf(store.get().snapshot);
      if (!game) return;
      const review = await controller.runOp('modrinth', { id: game.id, url });
      if (review !== undefined) this.openSheet('importReview', review);
    });
  }

  private async reviewForSelected(source: string): Promise<void> {
    const game = selectedGameOf(this.deps.store.get().snapshot);
    if (game) return this.openReview(game.id, source);
    // Reported once the sheet is open, so the sheet shows it as its own.
    this.openSheet('install');
    this.deps.controller.reportError(CREATE_GAME_FIRST_MESSAGE);
  }

  private async openReview(id: string, source: string): Promise<void> {
    const review = await this.deps.controller.callOp('inspectImport', { id, source });
    this.openSheet('importReview', review);
  }

  /**
   * Runs a classification or review with the page's one inspecting flag set, which every import
   * button reads; a failure goes to the banner. Overlapping runs keep the flag until the last ends.
   */
  private async inspecting(work: () => Promise<void>): Promise<void> {
    const { store, controller } = this.deps;
    this.inspections += 1;
    store.update({ importBusy: true });
    try {
      await work();
    } catch (failure) {
      controller.reportError(failure);
    } finally {
      this.inspections -= 1;
      if (this.inspections === 0) store.update({ importBusy: false });
    }
  }

  // Other launchers.

  /**
   * While the library is empty, counts other launchers' instances for Home's first-run button;
   * it counts again each time the library becomes empty. Nothing is known before the first snapshot.
   */
  private followMigrationCount(): () => void {
    const { store, controller } = this.deps;
    let empty: boolean | null = null;
    const check = () => {
      const { snapshot } = store.get();
      if (snapshot === FALLBACK_SNAPSHOT) return;
      const now = snapshot.data.games.length === 0;
      if (now === empty) return;
      empty = now;
      if (!now) return;
      controller.callOp('migrationScan').then(
        (reply) => store.update({ migrationCount: readInstances(reply).length }),
        () => {},
      );
    };
    check();
    return store.subscribe(check);
  }

  // The first-run tour.

  /** Replays the tour from the help page: home first, then step 1. */
  replayTour(): void {
    this.navigate('home');
    this.deps.store.update({ tourOpen: true, tourStep: 1 });
  }

  /** Moves the tour to a step (1 to 9), showing the step's page when it has one. */
  tourTo(step: number): void {
    const target = Math.min(Math.max(step, 1), TOUR_STEPS.length);
    const page = TOUR_STEPS[target - 1]?.page;
    if (page && pageFor(this.destination).id !== page) this.navigate(page);
    this.deps.store.update({ tourStep: target });
  }

  finishTour(): void {
    writePref(this.deps.prefs, LOCAL_PREFS.tourDone, true);
    this.deps.store.update({ tourOpen: false, tourStep: 1 });
  }
}
