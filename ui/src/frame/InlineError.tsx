/** The banner message as a sheet shows it: inside the sheet, with the known-issue hint. */
import { inlineHintText } from '../page/known-issue';
import { usePageState } from '../state/store';
import { useServices } from './services';

export function InlineError() {
  const { store, controller } = useServices();
  // Only the failures of what is in front: the open sheet's own, or with no sheet open the page's (the skin
  // studio and its local confirmation). One from the page behind a sheet, or from the native side while a
  // sheet is open, stays in the banner.
  const message = usePageState(store, (state) => (state.bannerSource.sheet === state.sheet ? state.banner : ''));
  const hint = usePageState(store, (state) => state.hint);
  if (!message) return null;
  return (
    <div className="inline-error" role="alert">
      <p className="inline-error-message">{message}</p>
      {hint && <p className="inline-error-hint">{inlineHintText(hint)}</p>}
      <div className="inline-error-actions">
        <button type="button" onClick={() => controller.frameActions.openSheet('report')}>
          Report this ↗
        </button>
        <button type="button" onClick={() => controller.clearBanner()}>
          Dismiss
        </button>
      </div>
    </div>
  );
}
