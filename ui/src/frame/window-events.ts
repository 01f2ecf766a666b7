/** The frame's window-wide listeners: the keyboard shortcuts and the hover feedback of a drag onto the window. */
import type { PageStore } from '../state/store';
import type { FrameController } from './frame-controller';
import { isInField, matchShortcut } from './shortcuts';

/** Acts on the shortcuts of every key press that reaches the window. Returns the teardown. */
export function installShortcuts(win: Window, frame: FrameController, store: PageStore): () => void {
  const onKey = (event: KeyboardEvent) => {
    const state = store.get();
    const match = matchShortcut(event, {
      inField: isInField(event.target),
      sheetOpen: state.sheet !== '',
      hasGames: state.snapshot.data.games.length > 0,
    });
    if (!match) return;
    if (match.suppress) event.preventDefault();
    frame.runShortcut(match.action);
  };
  win.addEventListener('keydown', onKey);
  return () => win.removeEventListener('keydown', onKey);
}

/**
 * Shows the drop overlay while something is dragged over the window. The
 * drop itself arrives from the shell with its paths; the page only keeps
 * the web view from treating it as a navigation. Returns the teardown.
 */
export function installDropHover(win: Window, frame: FrameController): () => void {
  // Enter and leave fire for every element crossed; the drag has left the window when they balance.
  let depth = 0;
  const onEnter = (event: DragEvent) => {
    event.preventDefault();
    depth += 1;
    frame.setDropHover(true);
  };
  const onOver = (event: DragEvent) => {
    event.preventDefault();
    frame.setDropHover(true);
  };
  const onLeave = () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) frame.setDropHover(false);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    depth = 0;
    frame.setDropHover(false);
  };
  const listeners: Array<[string, EventListener]> = [
    ['dragenter', onEnter as EventListener],
    ['dragover', onOver as EventListener],
    ['dragleave', onLeave],
    ['drop', onDrop as EventListener],
  ];
  for (const [type, listener] of listeners) win.addEventListener(type, listener);
  return () => {
    for (const [type, listener] of listeners) win.removeEventListener(type, listener);
  };
}
