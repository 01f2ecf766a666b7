/**
 * The contract between the page and the desktop shell: the one object that the
 * shell injects and that the page reaches the native side through. The shell
 * implements exactly this; the page reads it only through `platform.ts`.
 *
 * Where: `window.__TOLM__`, defined by the shell in the top frame of its own
 * page only (never in a sub-frame, never on another origin), before any page
 * script runs. The page treats a missing object as "not in the desktop window"
 * (browser preview) and then never calls the native side.
 *
 * `invoke(command, args)` → Promise of the command's reply.
 *   - `command` is one of "dispatch", "check_update", "install_update".
 *   - "dispatch": `args` is `{ op: string, args: unknown }`; the shell hands `op`
 *     and `args` to the dispatcher (an absent or null inner `args` counts as
 *     absent). "check_update" and "install_update": `args` is `{}` and unread.
 *   - Resolves with the command's JSON reply as a parsed value (`true`,
 *     objects, arrays, `null` ...).
 *   - Rejects with the failure text as a plain string, exactly as the native
 *     side produced it (the page shows it to the user unchanged). A failure
 *     whose kind the page acts on rejects with `{ message, reason }` instead:
 *     the same text, and the kind's name ("already-present": what the op
 *     would add is there already; "no-fitting-version": the project has no
 *     version for the game). Any other command name rejects with the shell's
 *     own text.
 *   - Calls may overlap; each promise settles on its own.
 *
 * `listen(handler)` → a function that removes that handler.
 *   - `handler(event, payload)` is called once for every native event, in the
 *     order the native side emitted them, with `payload` as a parsed JSON value.
 *   - Several handlers may be registered; each sees every event. A handler that
 *     throws does not stop delivery to the others.
 *   - Events: "operation" (the operation record), "state-changed" (null),
 *     "close-blocked" and "game-failure" (a text), "crash-diagnosis"
 *     ({gameId, diagnosis}), "window-shown" and "game-exited" (a game id text),
 *     "tray-action" ("play" or "stop"), "tray-navigate" (a page id text),
 *     "update-progress" ({downloaded, total} or {installing: true}), and
 *     "drop-paths": an array of the absolute path texts of the files or folders
 *     dropped on the window, sent once per drop (possibly empty).
 *   - Drag hover feedback comes from the page's own DOM drag events, which the
 *     shell must let through; only the drop itself arrives as "drop-paths", and
 *     a drop never navigates the web view.
 *
 * `window` — the frameless window's own commands, each settling once done
 * (rejecting with the shell's text when it fails):
 *   - `minimize()`, `toggleMaximize()`;
 *   - `close()`: asks the window to close, exactly like the window manager's
 *     close button, so the native close rule applies (hide to tray, or the
 *     "close-blocked" event);
 *   - `isMaximized()` → Promise<boolean>; the page asks again after each DOM
 *     `resize` event of its window, so no native resize event is needed;
 *   - `startDragging()`: starts an interactive move of the window; the page calls
 *     it from a primary-button `mousedown` on its title bar.
 *
 * `dialog` — native file dialogs, modal to the window:
 *   - `open(options)` → Promise of the chosen path text, or `null` when the user
 *     cancelled; `options.directory` true picks one folder instead of one file.
 *   - `save(options)` → Promise of the chosen path text, or `null` when cancelled.
 *   - `filters` restrict the listed files by extension (without the dot).
 *
 * `reloadedAfterCrash` — true when the shell loaded this document because the
 * web view's process had ended unexpectedly under the one before; the page
 * then says so once. False (or absent) for every other load.
 */

export type NativeCommand = 'dispatch' | 'check_update' | 'install_update';

export type NativeEventHandler = (event: string, payload: unknown) => void;

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface NativeWindow {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  isMaximized(): Promise<boolean>;
  startDragging(): Promise<void>;
}

export interface NativeDialog {
  open(options: OpenDialogOptions): Promise<string | null>;
  save(options: SaveDialogOptions): Promise<string | null>;
}

export interface TolmBridge {
  invoke(command: NativeCommand, args: unknown): Promise<unknown>;
  listen(handler: NativeEventHandler): () => void;
  window: NativeWindow;
  dialog: NativeDialog;
  readonly reloadedAfterCrash?: boolean;
}

/** The event that carries the paths of a drop onto the window. */
export const DROP_PATHS_EVENT = 'drop-paths';

declare global {
  interface Window {
    __TOLM__?: TolmBridge;
  }
}

/**
 * The injected bridge of this window, or null outside the desktop window. A
 * sub-frame never uses its parent's bridge: only the top frame talks to the
 * native side.
 */
export function findBridge(win: Window): TolmBridge | null {
  if (win.top !== win) return null;
  const bridge = win.__TOLM__;
  return bridge && typeof bridge.invoke === 'function' && typeof bridge.listen === 'function'
    ? bridge
    : null;
}
