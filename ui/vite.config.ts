/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { licenceNotices } from './licences/notices';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  plugins: [
    react(),
    licenceNotices({ components: here('./licences/components.json'), programLicence: here('../LICENSE') }),
  ],
  // The launcher serves dist/ from the root of its own URI scheme origin.
  base: '/',
  // Characters beyond ASCII as escapes: the engine holds a script that has any character beyond
  // Latin-1 (a dash, an arrow) as UTF-16, twice its size, for as long as the page runs.
  esbuild: { charset: 'ascii' },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    // The polyfill is injected as an inline script, which the window's
    // script-src 'self' policy refuses; WebKitGTK supports modulepreload anyway.
    modulePreload: { polyfill: false },
    // Never turn small assets into data: URLs or inline blobs, so the policy
    // can stay at 'self' for every resource type.
    assetsInlineLimit: 0,
    target: 'es2022',
  },
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'licences/**/*.test.ts'],
    environment: 'node',
    // Nearly all of a file's time went into loading React and the page's modules afresh, so the
    // files share one module graph, in threads. No test mocks a module or leaves a global changed
    // (the one spy on a global is restored after each test), so no file sees another's state.
    pool: 'threads',
    isolate: false,
    setupFiles: ['src/testing/lazy-modules.ts'],
  },
});
