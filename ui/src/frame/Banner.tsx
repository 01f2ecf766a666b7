/**
 * The failure strip at the top of the content. It shows on every page, since
 * any page may send a failure to it, and stays in view while the content
 * scrolls.
 */
import { bannerHintTail, hintHead } from '../page/known-issue';
import { selectedGameOf } from '../state/snapshot';
import { usePageState } from '../state/store';
import { useServices } from './services';

export function Banner() {
  const { store, controller } = useServices();
  const message = usePageState(store, (state) => state.banner);
  const hint = usePageState(store, (state) => state.hint);
  const hasGame = usePageState(store, (state) => selectedGameOf(state.snapshot) !== null);
  if (!message) return null;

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
        {hasGame && (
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
      <button type="button" className="banner-close" aria-label="Dismiss error" onClick={() => controller.clearBanner()}>
        ×
      </button>
    </section>
  );
}
