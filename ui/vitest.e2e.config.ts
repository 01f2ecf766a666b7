import { availableParallelism } from 'node:os';
import { configDefaults, defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    // The real-window journeys have a runner of their own (vitest.window.config.ts).
    exclude: [...configDefaults.exclude, 'e2e/window/**'],
    environment: 'node',
    globalSetup: ['e2e/support/global-setup.ts'],
    // A file spends much of its time waiting for the browser to paint or answer, so two files run at
    // once even on two cores (by default one runs per core but the last, which leaves one there).
    // Three at once on two quiet cores, beside the real-window journeys, made each file about twice as
    // slow: the files took 443 s so, against 347 s two at a time.
    maxWorkers: Math.max(2, availableParallelism() - 1),
    // Generous: the page runs in a real browser, which a busy machine slows down a lot; the
    // longest cases walk every screen.
    testTimeout: 180_000,
    hookTimeout: 60_000,
    // A loaded machine can take many seconds to paint a view transition, so polls wait up to thirty.
    expect: { poll: { timeout: 30_000 } },
  },
});
