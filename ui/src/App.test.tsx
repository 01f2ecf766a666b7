import { renderToString } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { App } from './App';

describe('App', () => {
  it('renders the TOLM heading as the top-level heading', () => {
    const html = renderToString(<App />);
    expect(html).toMatch(/<h1[^>]*>TOLM<\/h1>/);
  });
});
