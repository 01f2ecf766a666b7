/** The page list beside the content; the Downloads item carries the tracked operation's progress. */
import { progressFraction } from '../format';
import { usePageState } from '../state/store';
import { PAGES } from './pages';
import { useServices } from './services';

function DownloadsProgress() {
  const { store } = useServices();
  const op = usePageState(store, (state) => state.tracker.op);
  if (!op) return null;
  const fraction = progressFraction(op.done, op.total);
  return fraction === null ? (
    <span className="nav-progress nav-spinner" aria-label="Working" />
  ) : (
    <span className="nav-progress">{`${Math.floor(fraction * 100)}%`}</span>
  );
}

export function Sidebar() {
  const { store, controller, playSound } = useServices();
  const current = usePageState(store, (state) => state.page);
  return (
    <nav className="sidebar" aria-label="Pages">
      {PAGES.map((page) => (
        <button
          key={page.id}
          type="button"
          className="nav-item"
          data-place={page.id}
          aria-current={page.id === current ? 'page' : undefined}
          onClick={() => {
            const frame = controller.frameActions;
            frame.openSheet('');
            if (page.id !== current) playSound('nav');
            frame.navigate(page.id);
          }}
        >
          <span className="nav-label">{page.label}</span>
          {page.id === 'downloads' && <DownloadsProgress />}
        </button>
      ))}
    </nav>
  );
}
