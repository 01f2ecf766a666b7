/** The passing notice. Pointing at it or focusing inside it holds it on screen. */
import { usePageState } from '../state/store';
import { useServices } from './services';

export function Toast() {
  const { store, controller } = useServices();
  const message = usePageState(store, (state) => state.toast);
  return (
    <div
      className="toast-region"
      role="status"
      onPointerEnter={() => controller.setToastHeld(true)}
      onPointerLeave={() => controller.setToastHeld(false)}
      onFocus={() => controller.setToastHeld(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) controller.setToastHeld(false);
      }}
    >
      {message && <div className="toast">{message}</div>}
    </div>
  );
}
