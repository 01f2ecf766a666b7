/**
 * The pages in the content area. Pages whose screens come with later parts
 * of the program show their title and the not-built note. Discover and
 * Servers are created on their first visit and then stay alive, hidden while
 * another page shows.
 */
import { CircleHelp } from 'lucide-react';
import { DiscoverPage } from '../discover/DiscoverPage';
import { HomePlayArea } from '../games/HomePage';
import { MusicPage } from '../music/MusicPage';
import { HomeNewsCard } from '../news/HomeNewsCard';
import { LibraryPage } from '../games/LibraryPage';
import { ServersPage } from '../servers/ServersPage';
import { SettingsPage } from '../settings/SettingsPage';
import { SkinsPage } from '../skins/SkinsPage';
import { usePageState } from '../state/store';
import { DownloadsPage } from './DownloadsPage';
import { KEPT_ALIVE } from './frame-controller';
import { NotBuilt } from './NotBuilt';
import { pageFor } from './pages';
import { useServices } from './services';

export const PREVIEW_STRIP = 'DESIGN PREVIEW · File access and game operations are available in the desktop app.';

/** The keyboard legend of the help page, in its order. */
export const KEY_LEGEND: ReadonlyArray<[keys: string, meaning: string]> = [
  ['Ctrl ↵', 'Play or stop the selected game'],
  ['Ctrl K', 'Search and actions'],
  ['Ctrl N', 'Create a game'],
  ['Alt 1–6', 'Home, Library, Discover, Servers, Skins, Music'],
  ['Ctrl 1–9', 'Select a game'],
  ['Ctrl ,', 'Settings'],
  ['F1', 'Help'],
];

function HelpPage() {
  const { frame } = useServices();
  return (
    <div className="page">
      <header className="page-header">
        <p className="eyebrow">
          <CircleHelp size={14} aria-hidden="true" /> Ask, report a problem, or see what changed
        </p>
        <h1>Help</h1>
        <button type="button" onClick={() => frame.replayTour()}>
          Take the tour again
        </button>
      </header>
      <section className="panel">
        <h2 className="panel-title">Keyboard shortcuts</h2>
        <dl className="key-legend">
          {KEY_LEGEND.map(([keys, meaning]) => (
            <div key={keys} className="key-legend-row">
              <dt>
                <kbd>{keys}</kbd>
              </dt>
              <dd>{meaning}</dd>
            </div>
          ))}
        </dl>
      </section>
    </div>
  );
}

function HomePage() {
  const { controller } = useServices();
  return (
    <div className="page">
      {!controller.desktop && <p className="preview-strip">{PREVIEW_STRIP}</p>}
      <HomePlayArea />
      <HomeNewsCard />
    </div>
  );
}

function PageView({ id }: { id: string }) {
  const page = pageFor(id);
  switch (page.id) {
    case 'home':
      return <HomePage />;
    case 'library':
      return <LibraryPage />;
    case 'discover':
      return <DiscoverPage />;
    case 'servers':
      return <ServersPage />;
    case 'music':
      return <MusicPage />;
    case 'downloads':
      return <DownloadsPage />;
    case 'settings':
      return <SettingsPage />;
    case 'skins':
      return <SkinsPage />;
    case 'support':
      return <HelpPage />;
    default:
      return (
        <div className="page">
          <header className="page-header">
            <h1>{page.label}</h1>
          </header>
          <NotBuilt />
        </div>
      );
  }
}

/** The shown page, rebuilt on each visit, beside the kept-alive pages visited so far. */
export function PageViews() {
  const { store } = useServices();
  const current = usePageState(store, (state) => pageFor(state.page).id);
  const visited = usePageState(store, (state) => state.visited);
  const kept = visited.filter((id) => KEPT_ALIVE.has(id));
  return (
    <>
      {!KEPT_ALIVE.has(current) && (
        <div key={current} className="page-view" data-view={current}>
          <PageView id={current} />
        </div>
      )}
      {kept.map((id) => (
        <div key={id} className="page-view" data-view={id} hidden={id !== current}>
          <PageView id={id} />
        </div>
      ))}
    </>
  );
}
