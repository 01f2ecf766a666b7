import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import type { TestProject } from 'vitest/node';
import { serveStatic } from './static-server';

export const CHROMIUM_PATH = '/usr/bin/chromium';

const DIST_DIR = fileURLToPath(new URL('../../../dist/', import.meta.url));

// Keeps the browser from reaching out to any service on its own: the tests
// must only ever talk to the local server.
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
  '--disable-quic',
];

/** The shared browser's own switch: no WebGL (see below). */
const SHARED_BROWSER_ARG = '--disable-3d-apis';

declare module 'vitest' {
  export interface ProvidedContext {
    pageOrigin: string;
    browserWsEndpoint: string;
  }
}

export default async function setup(project: TestProject) {
  if (!existsSync(CHROMIUM_PATH)) {
    throw new Error(
      `e2e: Chromium not found at ${CHROMIUM_PATH}. Install Debian's "chromium" package ` +
        '(apt-get install chromium); these tests never download a browser of their own.',
    );
  }
  if (!existsSync(`${DIST_DIR}index.html`)) {
    throw new Error(`e2e: no built page at ${DIST_DIR}. Run "npm run build" first.`);
  }

  const server = await serveStatic(DIST_DIR);
  // One browser for the whole run, shared by the test workers over its
  // websocket endpoint; each test still gets its own fresh context. Playwright
  // gives the browser a new temporary profile directory and removes it on close.
  // Without WebGL: the player on Home then shows nothing, as for a player whose machine has none,
  // instead of drawing its idle animation in software at up to 60 frames a second beside every
  // case, about a third of the run's processor time. The files that look at the 3-D views start
  // a browser of their own with WebGL.
  const browserServer = await chromium.launchServer({
    executablePath: CHROMIUM_PATH,
    args: [...CHROMIUM_ARGS, SHARED_BROWSER_ARG],
    headless: true,
    host: '127.0.0.1',
  });

  project.provide('pageOrigin', server.origin);
  project.provide('browserWsEndpoint', browserServer.wsEndpoint());

  return async () => {
    await browserServer.close();
    await server.close();
  };
}
