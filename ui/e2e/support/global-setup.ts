import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import type { TestProject } from 'vitest/node';
import { serveStatic } from './static-server';

export const CHROMIUM_PATH = '/usr/bin/chromium';

const DIST_DIR = fileURLToPath(new URL('../../../dist/', import.meta.url));

/**
 * The features Playwright switches off with its own --disable-features. Chromium reads only the last
 * such switch, so the one below names them again; setup() fails, naming them, if Playwright comes to
 * switch off one that is not here.
 */
const PLAYWRIGHT_DISABLED_FEATURES = [
  'AvoidUnnecessaryBeforeUnloadCheckSync',
  'DestroyProfileOnBrowserClose',
  'HttpsUpgrades',
  'HttpsFirstBalancedModeAutoEnable',
  'LensOverlay',
  'MediaRouter',
  'PaintHolding',
  'SuppressFullscreenFromUnfocusedView',
  'ThirdPartyStoragePartitioning',
  'AvoidCorsURLLoaderRestartOnRedirect',
  'TcpPortRandomizationWin',
  'OptimizationHints',
  'NetworkTimeServiceQuerying',
  'AimEnabled',
  'PreconnectToSearch',
  'msForceBrowserSignIn',
  'msEdgeUpdateLaunchServicesPreferredVersion',
];

/**
 * Without these, every new window (one for each test's context) loads the address bar's two popups
 * as pages of their own (chrome://omnibox-popup.top-chrome), in renderer processes that took about
 * 0.7 s of processor time per context: close to half of this suite's time. A headless window never
 * shows them.
 */
const NO_ADDRESS_BAR_POPUPS = ['WebUIOmniboxPopup', 'WebUIOmniboxAimPopup'];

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
  `--disable-features=${[...PLAYWRIGHT_DISABLED_FEATURES, ...NO_ADDRESS_BAR_POPUPS].join(',')}`,
];

/** Fails when the browser `pid` was started with a feature switched off before ours that ours leaves on. */
function checkDisabledFeatures(pid: number | undefined): void {
  if (pid === undefined) throw new Error('e2e: the browser has no process to check');
  const switches = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter((arg) => arg.startsWith('--disable-features='));
  const features = (arg: string) => arg.slice('--disable-features='.length).split(',').filter(Boolean);
  const last = new Set(features(switches[switches.length - 1] ?? ''));
  const dropped = switches.slice(0, -1).flatMap(features).filter((feature) => !last.has(feature));
  if (dropped.length > 0) {
    throw new Error(`e2e: Playwright switches off ${dropped.join(', ')}, which CHROMIUM_ARGS's --disable-features would switch on again; add them to PLAYWRIGHT_DISABLED_FEATURES`);
  }
}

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

  try {
    checkDisabledFeatures(browserServer.process().pid);
  } catch (error) {
    await browserServer.close();
    await server.close();
    throw error;
  }

  project.provide('pageOrigin', server.origin);
  project.provide('browserWsEndpoint', browserServer.wsEndpoint());

  return async () => {
    await browserServer.close();
    await server.close();
  };
}
