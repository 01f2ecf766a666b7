/**
 * The page's frame: the sidebar, one content area showing one page, the
 * failure banner over every page and the toast. Navigation runs through the
 * motion controller's page-change runner.
 */
import { useEffect } from 'react';
import { flushSync } from 'react-dom';
import { settleDirection } from '../motion/page-change';
import { usePageState } from '../state/store';
import { Banner } from './Banner';
import { navShift, pageFor } from './pages';
import { useServices, type PageServices } from './services';
import { Sidebar } from './Sidebar';
import { Toast } from './Toast';

export const PREVIEW_STRIP = 'DESIGN PREVIEW · File access and game operations are available in the desktop app.';

function navigate(services: PageServices, target: string): void {
  const { store, pageChange } = services;
  const from = store.get().page;
  const show = () => store.update({ page: target });
  if (!pageChange) {
    show();
    return;
  }
  document.documentElement.style.setProperty('--nav-shift', navShift(from, target));
  pageChange.run(() => flushSync(show), settleDirection(from, target));
}

function PageView({ id }: { id: string }) {
  const { controller } = useServices();
  const page = pageFor(id);
  if (page.id === 'home') {
    return (
      <>
        {!controller.desktop && <p className="preview-strip">{PREVIEW_STRIP}</p>}
        <h1>TOLM</h1>
      </>
    );
  }
  return <h1>{page.label}</h1>;
}

export function Frame() {
  const services = useServices();
  const { store, controller } = services;
  const page = usePageState(store, (state) => state.page);

  useEffect(() => {
    controller.attachFrame({ navigate: (target) => navigate(services, target) });
  }, [controller, services]);

  return (
    <div className="frame">
      <Sidebar />
      <main className="content" data-page={pageFor(page).id}>
        <Banner />
        <PageView id={page} />
      </main>
      <Toast />
    </div>
  );
}
