import { defineConfig } from 'vitest/config';

// The real-window journeys: the desktop program under WebKitWebDriver. Run by
// tests/support/run-window-tests, which provides the display and names the build tree.
export default defineConfig({
  // A cache of its own: `make test` runs these beside the page's own tests, and two runs that wrote
  // one results file at once could leave it torn, which the next run fails to read.
  cacheDir: 'node_modules/.vite-window',
  test: {
    include: ['e2e/window/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    // Generous: each journey installs and plays a game in a real window on a busy machine; its
    // waits fail first, naming what did not come.
    testTimeout: 170_000,
    hookTimeout: 60_000,
  },
});
