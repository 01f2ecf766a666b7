import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['e2e/support/global-setup.ts'],
    // Generous: the page runs in a real browser, which a busy machine slows down a lot.
    testTimeout: 60_000,
    hookTimeout: 30_000,
    expect: { poll: { timeout: 5_000 } },
  },
});
