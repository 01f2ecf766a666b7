/**
 * The failure strip at the top of the content, on Home, Library and Discover
 * only; it stays in view while the content scrolls. On the other pages a
 * failure shows only inside an open sheet (its inline error), so a failure
 * there stays with the screen that caused it.
 */
import { X } from 'lucide-react';
import { bannerHintTail, hintHead } from '../page/known-issue';
import { selectedGameOf } from '../state/snapshot';
import { usePageState } from '../state/store';
import { pageFor } from './pages';
import { useServices } from './services';

/** The pages that show the banner. */
export const BANNER_PAGES: ReadonlySet<string> = new Set(['home', 'library', 'discover']);

export function Banner() {
  const { store, controller } = useServices();
  const message = usePageState(store, (state) => state.banner);
  const hint = usePageState(store, (state) => state.hint);
  const hasGame = usePageState(store, (state) => selectedGameOf(state.snapshot) !== null);
  // Retry and the log belong to a failed install or launch; any other failure is only reported.
  const retry = usePageState(store, (state) => state.bannerSource.retry);
  const here = usePageState(store, (state) => BANNER_PAGES.has(pageFor(state.page).id));
  if (!message || !here) return null;

  return (
    <section className="banner" role="alert" aria-label="Something needs your attention.">
      <div className="banner-text">
        <strong className="banner-heading">Something needs your attention.</strong>
        <p className="banner-message">{message}</p>
        {hint && (
          <p className="banner-hint">
            <strong>{hintHead(hint)}</strong>
            {bannerHintTail(hint)}
          </p>
        )}
      </div>
      <div className="banner-actions">
        <button type="button" onClick={() => controller.frameActions.openSheet('report')}>
          Report this
        </button>
        {hasGame && retry && (
          <>
            <button type="button" onClick={() => controller.frameActions.openGameLog()}>
              View log
            </button>
            <button
              type="button"
              onClick={() => {
                controller.clearBanner();
                controller.frameActions.primaryAction();
              }}
            >
              Retry
            </button>
          </>
        )}
      </div>
      <button type="button" className="icon-button banner-close" aria-label="Dismiss error" title="Dismiss error" onClick={() => controller.clearBanner()}>
        <X size={18} aria-hidden="true" />
      </button>
    </section>
  );
}
