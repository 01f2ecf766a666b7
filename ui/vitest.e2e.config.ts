import { availableParallelism } from 'node:os';
import { configDefaults, defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    // The real-window journeys have a runner of their own (vitest.window.config.ts).
    exclude: [...configDefaults.exclude, 'e2e/window/**'],
    environment: 'node',
    globalSetup: ['e2e/support/global-setup.ts'],
    // A file spends much of its time waiting for the browser to paint or answer, so three files run
    // at once even on two cores (by default one runs per core but the last, which leaves one there):
    // beside the real-window journeys on two cores the files took 354 s so, 397 s two at a time, and
    // 353 s four at a time.
    maxWorkers: Math.max(3, availableParallelism() - 1),
    // Generous: the page runs in a real browser, which a busy machine slows down a lot; the
    // longest cases walk every screen.
    testTimeout: 180_000,
    hookTimeout: 60_000,
    // A loaded machine can take many seconds to paint a view transition, so polls wait up to thirty.
    expect: { poll: { timeout: 30_000 } },
  },
});
