/**
 * The pages in the content area. Pages whose screens come with later parts
 * of the program show their title and the not-built note. Discover and
 * Servers are created on their first visit and then stay alive, hidden while
 * another page shows.
 */
import { DiscoverPage } from '../discover/DiscoverPage';
import { HomePlayArea } from '../games/HomePage';
import { MusicPage } from '../music/MusicPage';
import { HomeNewsCard } from '../news/HomeNewsCard';
import { LibraryPage } from '../games/LibraryPage';
import { ServersPage } from '../servers/ServersPage';
import { SettingsPage } from '../settings/SettingsPage';
import { SkinsPage } from '../skins/SkinsPage';
import { usePageState } from '../state/store';
import { HelpPage } from '../support/HelpPage';
import { DownloadsPage } from './DownloadsPage';
import { KEPT_ALIVE } from './frame-controller';
import { NotBuilt } from './NotBuilt';
import { pageFor } from './pages';
import { useServices } from './services';

export const PREVIEW_STRIP = 'DESIGN PREVIEW · File access and game operations are available in the desktop app.';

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
