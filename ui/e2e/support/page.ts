import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, inject } from 'vitest';

/** Everything the page did wrong while a test had it open. */
export interface PageProblems {
  consoleErrors: string[];
  pageErrors: string[];
  cspViolations: string[];
  failedRequests: string[];
  /** Requests to anywhere but the served page's origin; they are aborted. */
  foreignRequests: string[];
}

/** What a page that did nothing wrong leaves in its PageProblems. */
export const NO_PROBLEMS: PageProblems = {
  consoleErrors: [],
  pageErrors: [],
  cspViolations: [],
  failedRequests: [],
  foreignRequests: [],
};

export interface OpenedPage {
  page: Page;
  origin: string;
  problems: PageProblems;
}

/** The 3-D viewer library's reports of a WebGL context it could not create. */
const NO_WEBGL_REPORT = /^THREE\.WebGLRenderer: (A WebGL context could not be created|Error creating WebGL context)/;

let browser: Browser | undefined;
const openContexts = new Set<BrowserContext>();

async function sharedBrowser(): Promise<Browser> {
  browser ??= await chromium.connect(inject('browserWsEndpoint'));
  return browser;
}

afterEach(async () => {
  await Promise.all([...openContexts].map((context) => context.close()));
  openContexts.clear();
});

afterAll(async () => {
  await browser?.close();
  browser = undefined;
});

export interface OpenOptions {
  /** Runs on the fresh context before the page loads, e.g. to add init scripts. */
  beforeLoad?: (context: BrowserContext) => Promise<void>;
  /** A browser of the test's own (for other command-line switches); the shared one when absent. */
  browser?: Browser;
}

/**
 * Opens `path` of the built page in a fresh browser context and records
 * console errors, uncaught exceptions, content-security-policy violations and
 * failed or off-origin requests. The context is closed after the test.
 */
export async function openPage(path = '/', options: OpenOptions = {}): Promise<OpenedPage> {
  const origin = inject('pageOrigin');
  const context = await (options.browser ?? (await sharedBrowser())).newContext({ baseURL: origin });
  openContexts.add(context);
  // One browser serves every test file at once, beside whatever else the machine builds: a click
  // or a wait may take many seconds to be served, and only a step that never completes should fail.
  context.setDefaultTimeout(90_000);

  const problems: PageProblems = {
    consoleErrors: [],
    pageErrors: [],
    cspViolations: [],
    failedRequests: [],
    foreignRequests: [],
  };

  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`) || url === origin) return route.continue();
    problems.foreignRequests.push(url);
    return route.abort('blockedbyclient');
  });

  // Reported through a binding rather than the console so a violation is seen
  // even if the page replaces console methods.
  await context.exposeBinding('__tolmReportCspViolation', (_source, text: string) => {
    problems.cspViolations.push(text);
  });
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      const report = (window as unknown as Record<string, (text: string) => void>)[
        '__tolmReportCspViolation'
      ];
      report?.(`${event.effectiveDirective} blocked ${event.blockedURI || 'inline'} (${event.sourceFile}:${event.lineNumber})`);
    });
  });

  await options.beforeLoad?.(context);

  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    // In the shared browser, which has no WebGL, the 3-D viewer's library says so as it fails to start.
    if (!options.browser && NO_WEBGL_REPORT.test(message.text())) return;
    problems.consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => problems.pageErrors.push(error.message));
  page.on('requestfailed', (request) => {
    if (!problems.foreignRequests.includes(request.url())) {
      problems.failedRequests.push(`${request.url()}: ${request.failure()?.errorText ?? 'failed'}`);
    }
  });
  page.on('response', (response) => {
    if (response.status() >= 400) problems.failedRequests.push(`${response.url()}: HTTP ${response.status()}`);
  });

  const response = await page.goto(path, { waitUntil: 'load' });
  if (!response?.ok()) {
    throw new Error(`e2e: ${origin}${path} answered ${response?.status() ?? 'nothing'}`);
  }
  return { page, origin, problems };
}

/** Resolves after the page has drawn two more frames: whatever it had decided to show is shown by then. */
export async function twoFrames(page: Page): Promise<void> {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

/**
 * Saves the page as a PNG at `path` once two frames are drawn and its entrance animations have
 * ended; answers the document's width, for the check that nothing of the screen runs past the window.
 */
export async function pictureSettled(page: Page, path: string): Promise<number> {
  await twoFrames(page);
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => Number.isFinite(Number(animation.effect?.getComputedTiming().endTime)))
        .map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
  await page.screenshot({ path });
  return page.evaluate(() => document.documentElement.scrollWidth);
}

/**
 * Resolves once `ms` have passed on the page's own clock from now, for rules
 * the page itself times (such as the settling time after a page change).
 */
export async function pageTimePasses(page: Page, ms: number): Promise<void> {
  const since = await page.evaluate(() => performance.now());
  await page.waitForFunction(([start, span]) => performance.now() - (start as number) >= (span as number), [since, ms], { polling: 50 });
}

/** Screenshots land beside the other test output, which git ignores. */
const ARTIFACTS = fileURLToPath(new URL('../../test-results/', import.meta.url));

/** Saves the whole page as test-results/<name>.png. */
export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: `${ARTIFACTS}${name}.png`, fullPage: true });
}
