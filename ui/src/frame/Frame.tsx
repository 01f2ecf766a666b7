/**
 * The page's frame: in the desktop window a title bar above the content, the
 * sidebar beside both, one content area showing one page, the failure banner,
 * the toast, the one open sheet, the drop overlay and the first-run tour.
 * Page changes run through the motion controller's page-change runner; on
 * arrival the page's scroll offset comes back and focus moves to its heading.
 */
import { useEffect, useLayoutEffect, useRef } from 'react';
import { flushSync } from 'react-dom';
import { settleDirection } from '../motion/page-change';
import { usePageState } from '../state/store';
import { PageError } from './Banner';
import { focusFirstHeading, focusPageContent } from './focus';
import type { FrameView } from './frame-controller';
import { navShift, pageFor } from './pages';
import { PageViews } from './PageViews';
import { useServices } from './services';
import { MusicChrome } from '../music/MusicChrome';
import { SheetHost } from './SheetHost';
import { Sidebar } from './Sidebar';
import { TitleBar } from './TitleBar';
import { Toast } from './Toast';
import { Tour } from './Tour';

function DropOverlay() {
  const { store } = useServices();
  const hover = usePageState(store, (state) => state.dropHover);
  if (!hover) return null;
  return (
    <div className="drop-overlay" aria-live="polite">
      <div className="drop-card">
        <p className="drop-title">Drop to review.</p>
        <p className="drop-note">Nothing changes until you confirm.</p>
      </div>
    </div>
  );
}

export function Frame() {
  const services = useServices();
  const { store, controller, frame, pageChange } = services;
  const page = usePageState(store, (state) => state.page);
  const sheet = usePageState(store, (state) => state.sheet);
  const tourOpen = usePageState(store, (state) => state.tourOpen);
  const content = useRef<HTMLElement>(null);
  const desktop = controller.desktop;

  useLayoutEffect(() => {
    if (desktop) document.documentElement.setAttribute('data-frame', 'true');
    else document.documentElement.removeAttribute('data-frame');
  }, [desktop]);

  useEffect(() => {
    const arrive = (target: string) => {
      const main = content.current;
      if (!main) return;
      const offset = frame.scrollOf(target);
      main.scrollTop = offset;
      // Set again once late content has laid out, unless the user has scrolled since.
      const settled = main.scrollTop;
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          if (pageFor(store.get().page).id === pageFor(target).id && main.scrollTop === settled) main.scrollTop = offset;
        }),
      );
      const state = store.get();
      if (state.sheet !== 'details' && !state.tourOpen) focusFirstHeading(main.querySelector('.page-view:not([hidden])'));
    };
    const view: FrameView = {
      changePage(from, to, show) {
        document.documentElement.style.setProperty('--nav-shift', navShift(from, to));
        const change = () => {
          flushSync(show);
          arrive(to);
        };
        if (pageChange) pageChange.run(change, settleDirection(from, to));
        else change();
      },
      scrollOffset: () => content.current?.scrollTop ?? 0,
    };
    frame.attachView(view);
    return () => frame.attachView(null);
  }, [frame, pageChange, store]);

  return (
    <div className={desktop ? 'frame frame-desktop' : 'frame'}>
      <button type="button" className="skip-link" onClick={() => focusPageContent(content.current)}>
        Skip to main content
      </button>
      {desktop && <TitleBar />}
      <Sidebar />
      <main
        ref={content}
        className="content"
        tabIndex={-1}
        data-page={pageFor(page).id}
        onScroll={(event) => frame.rememberScroll(store.get().page, event.currentTarget.scrollTop)}
      >
        <PageError />
        <PageViews />
      </main>
      <MusicChrome />
      <Toast />
      <SheetHost />
      {desktop && <DropOverlay />}
      {tourOpen && sheet === '' && <Tour />}
    </div>
  );
}
