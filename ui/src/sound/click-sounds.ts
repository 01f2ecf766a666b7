/**
 * The one window-wide listener that gives clickable controls their "click".
 * It listens in the capture phase so it runs before any other handler.
 * Controls that play a sound of their own (switches, and anything marked
 * `data-own-sound`, such as the buttons of a segmented choice) are left out.
 */
import type { SoundName } from './voices';

const CLICKABLE =
  'button, a, [role="button"], [role="tab"], [role="radio"], [role="checkbox"], input[type="radio"], input[type="checkbox"]';
const OWN_SOUND = '[role="switch"], [data-own-sound]';

export function installClickSounds(win: Window, play: (name: SoundName) => void): () => void {
  const onClick = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target.closest(CLICKABLE) : null;
    if (target && !target.closest(OWN_SOUND)) play('click');
  };
  win.addEventListener('click', onClick, true);
  return () => win.removeEventListener('click', onClick, true);
}
