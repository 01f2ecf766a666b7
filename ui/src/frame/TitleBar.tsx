/**
 * The page's own title bar in the frameless desktop window: a drag region
 * that moves the window, and the minimise, maximise or restore, and close
 * buttons. Close asks the window to close, so the native close rule decides
 * (hide to the tray, or refuse while something runs).
 */
import { useEffect, useState, type MouseEvent } from 'react';
import { Copy, Minus, Square, X } from 'lucide-react';
import type { Platform } from '../platform/platform';
import { useLatestRequest } from '../state/latest-request';
import { useServices } from './services';

const INTERACTIVE = 'button, a, input, select, textarea, [role="button"]';

/**
 * Starts moving the window from a primary-button press on a drag region.
 * Presses on controls inside the region stay theirs.
 */
export function startWindowDrag(platform: Platform, event: MouseEvent<HTMLElement>): void {
  if (event.button !== 0 || !platform.desktop) return;
  if (event.target instanceof Element && event.target.closest(INTERACTIVE)) return;
  platform.window.startDragging().catch(() => {});
}

/**
 * Drag handlers for a control that is also a drag region (the brand button):
 * the window moves once the pressed pointer has travelled a few pixels, so a
 * plain click still reaches the control.
 */
export function useDragWithClick(platform: Platform) {
  const [origin, setOrigin] = useState<{ x: number; y: number } | null>(null);
  return {
    onMouseDown: (event: MouseEvent<HTMLElement>) => {
      if (event.button === 0 && platform.desktop) setOrigin({ x: event.clientX, y: event.clientY });
    },
    onMouseMove: (event: MouseEvent<HTMLElement>) => {
      if (!origin || (event.buttons & 1) === 0) return;
      if (Math.hypot(event.clientX - origin.x, event.clientY - origin.y) < 4) return;
      setOrigin(null);
      platform.window.startDragging().catch(() => {});
    },
    onMouseUp: () => setOrigin(null),
    onMouseLeave: () => setOrigin(null),
  };
}

export function TitleBar() {
  const { platform, controller } = useServices();
  const [maximized, setMaximized] = useState(false);
  const requests = useLatestRequest();

  useEffect(() => {
    const live = requests.begin();
    const read = () => {
      platform.window.isMaximized().then(
        (value) => {
          if (live()) setMaximized(value);
        },
        () => {},
      );
    };
    read();
    window.addEventListener('resize', read);
    return () => {
      window.removeEventListener('resize', read);
    };
  }, [platform, requests]);

  const run = (command: () => Promise<void>) => {
    command().catch((failure: unknown) => controller.reportError(failure));
  };

  return (
    <header className="titlebar" onMouseDown={(event) => startWindowDrag(platform, event)}>
      <span className="titlebar-title">TOLM</span>
      <div className="window-buttons">
        <button type="button" className="window-button" aria-label="Minimize" title="Minimize" onClick={() => run(platform.window.minimize)}>
          <Minus size={14} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="window-button"
          aria-label={maximized ? 'Restore' : 'Maximize'}
          title={maximized ? 'Restore' : 'Maximize'}
          onClick={() => run(platform.window.toggleMaximize)}
        >
          {maximized ? <Copy size={12} aria-hidden="true" /> : <Square size={12} aria-hidden="true" />}
        </button>
        <button type="button" className="window-button window-close" aria-label="Close" title="Close" onClick={() => run(platform.window.close)}>
          <X size={14} aria-hidden="true" />
        </button>
      </div>
    </header>
  );
}
