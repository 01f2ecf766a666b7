/**
 * The page's keyboard: the shortcuts it acts on, and the browser keys and
 * gestures it swallows so the window behaves like an application rather than
 * a web page (no reload, find, print, zoom, history or developer tools).
 */
import type { PageId } from './pages';

export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export type ShortcutAction =
  | { kind: 'palette' }
  | { kind: 'primary' }
  | { kind: 'createGame' }
  | { kind: 'navigate'; page: PageId }
  | { kind: 'selectPosition'; position: number }
  | { kind: 'step'; by: -1 | 1 };

export interface ShortcutContext {
  /** Focus is in an input, a text area, a selection list or a group that moves its own choice with the arrows. */
  inField: boolean;
  sheetOpen: boolean;
  hasGames: boolean;
}

const ALT_PAGES: readonly PageId[] = ['home', 'library', 'discover', 'servers', 'skins', 'music'];

/** The digit of a key press: from the key, or from the key's position where a layout or Alt changes the character. */
function digitOf(press: KeyPress): number | null {
  if (/^[0-9]$/.test(press.key)) return Number(press.key);
  const match = /^(?:Digit|Numpad)([0-9])$/.exec(press.code ?? '');
  return match ? Number(match[1]) : null;
}

/**
 * The shortcut a key press stands for, first match wins. `suppress` tells
 * whether the web view's own default for the key is to be prevented.
 */
export function matchShortcut(press: KeyPress, context: ShortcutContext): { action: ShortcutAction; suppress: boolean } | null {
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  const act = (action: ShortcutAction) => ({ action, suppress: true });
  if (press.ctrlKey && !press.shiftKey && (key === 'k' || key === 'f')) return act({ kind: 'palette' });
  if (press.ctrlKey && key === 'Enter') return act({ kind: 'primary' });
  if (press.ctrlKey && key === 'n') return act({ kind: 'createGame' });
  if (press.ctrlKey && key === ',') return act({ kind: 'navigate', page: 'settings' });
  if (key === 'F1') return act({ kind: 'navigate', page: 'support' });
  const digit = digitOf(press);
  if (press.altKey && !press.ctrlKey && digit !== null && digit >= 1 && digit <= 6) {
    return act({ kind: 'navigate', page: ALT_PAGES[digit - 1] as PageId });
  }
  if (press.ctrlKey && digit !== null && digit >= 1) return act({ kind: 'selectPosition', position: digit });
  if ((key === 'ArrowLeft' || key === 'ArrowRight') && !context.inField && !context.sheetOpen && context.hasGames) {
    return { action: { kind: 'step', by: key === 'ArrowLeft' ? -1 : 1 }, suppress: false };
  }
  return null;
}

const CTRL_SWALLOWED = new Set(['r', 'p', 'u', 's', 'g', 'h', 'j', 'f', 'o', '=', '+', '-', '0']);
const CTRL_SHIFT_SWALLOWED = new Set(['i', 'j', 'c', 'r', 'p', 'o', 'Delete']);
const PLAIN_SWALLOWED = new Set(['F12', 'F5', 'F3', 'F7', 'BrowserBack', 'BrowserForward']);

/**
 * Whether the web view's default for this key press is prevented: developer
 * tools, reload, find, print, source, save, zoom and history keys.
 * `inTextField`: focus is in an input or a text area, where Alt+arrows keep
 * their editing meaning.
 */
export function swallowsKey(press: KeyPress, inTextField: boolean): boolean {
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  if (PLAIN_SWALLOWED.has(key)) return true;
  if (press.ctrlKey && press.shiftKey) return CTRL_SHIFT_SWALLOWED.has(key);
  if (press.ctrlKey) return CTRL_SWALLOWED.has(key);
  return press.altKey && (key === 'ArrowLeft' || key === 'ArrowRight') && !inTextField;
}

const TEXT_FIELDS = 'input, textarea';
const EDITABLE = 'input, textarea, [contenteditable]:not([contenteditable="false"])';

function elementOf(target: EventTarget | null): Element | null {
  return target instanceof Element ? target : null;
}

/**
 * Focus is in an input, a text area or a selection list (a native one, or a
 * drop-down list of the page), or in a radio group or a row of tabs, whose
 * arrows move its own choice.
 */
export function isInField(target: EventTarget | null): boolean {
  return !!elementOf(target)?.closest(
    'input, textarea, select, [role="listbox"], [aria-haspopup="listbox"], [role="radiogroup"], [role="tablist"]',
  );
}

/**
 * Installs the swallowing handlers on the window, in the capture phase so
 * they run before any other handler. Returns the teardown.
 */
export function installKeySwallowing(win: Window): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (swallowsKey(event, !!elementOf(event.target)?.closest(TEXT_FIELDS))) event.preventDefault();
  };
  const outsideEditable = (event: Event) => {
    if (!elementOf(event.target)?.closest(EDITABLE)) event.preventDefault();
  };
  const onWheel = (event: WheelEvent) => {
    if (event.ctrlKey) event.preventDefault();
  };
  const onMouseUp = (event: MouseEvent) => {
    // The fourth and fifth buttons are history back and forward.
    if (event.button === 3 || event.button === 4) event.preventDefault();
  };
  const onFocus = (event: FocusEvent) => {
    const field = elementOf(event.target)?.closest(EDITABLE);
    if (field && !field.hasAttribute('spellcheck')) field.setAttribute('spellcheck', 'false');
  };
  const listeners: Array<[string, EventListener, AddEventListenerOptions]> = [
    ['keydown', onKey as EventListener, { capture: true }],
    ['contextmenu', outsideEditable, { capture: true }],
    ['dragstart', outsideEditable, { capture: true }],
    ['wheel', onWheel as EventListener, { capture: true, passive: false }],
    ['mouseup', onMouseUp as EventListener, { capture: true }],
    ['focusin', onFocus as EventListener, { capture: true }],
  ];
  for (const [type, listener, options] of listeners) win.addEventListener(type, listener, options);
  return () => {
    for (const [type, listener, options] of listeners) win.removeEventListener(type, listener, options);
  };
}
