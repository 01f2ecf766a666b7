import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { createPageServices } from './page/services';
import './styles.css';

const container = document.getElementById('root');
if (!container) {
  // index.html and this entry ship together; a missing root means a broken build,
  // so fail loudly instead of showing a blank window.
  throw new Error('TOLM: #root element missing from index.html');
}

const page = createPageServices(window);
createRoot(container).render(
  <StrictMode>
    <App services={page.services} />
  </StrictMode>,
);
page.markFirstRender();
page.start();
