/**
 * The world of a real-window journey: the fake game universe on loopback
 * (build/tolm-fake-universe, which also runs the private session bus, the
 * unlocked keyring and a tray host), a temporary home for the program's data,
 * WebKitWebDriver, and sessions whose browser is the test build of the
 * program (build/tolm-automated) pointed at the universe.
 */
import { spawn, type ChildProcess, execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface, type Interface } from 'node:readline';
import { promisify } from 'node:util';
import { decodePng } from '../support/png';
import { drawnShare, type Box } from './pixels';
import { driverReady, KEYS, Session, type ElementRef } from './webdriver';

const run = promisify(execFile);

/** The program's single-instance name on the session bus. */
const APP_ID = 'app.tolm.launcher';

/** The build tree, which the runner names; the programs and the screenshots live there. */
export const BUILD = process.env.TOLM_BUILD ?? '';
export const SCREENSHOTS = join(BUILD, 'test-artifacts', 'window');

const started = Date.now();

/**
 * Waits, to a generous deadline, until `probe` answers something other than null, false or
 * undefined. Each wait is written to the output with the time it ended, so a slow or failing run
 * shows where it spent its time.
 */
export async function until<T>(what: string, probe: () => Promise<T | null | undefined | false>, timeoutMs = 30_000): Promise<T> {
  const value = await poll(what, probe, timeoutMs);
  console.log(`${((Date.now() - started) / 1000).toFixed(1)} s: ${what}`);
  return value;
}

async function poll<T>(what: string, probe: () => Promise<T | null | undefined | false>, timeoutMs: number): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value !== null && value !== undefined && value !== false) return value;
    } catch (failure) {
      last = failure;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
}

/** What the universe said when it was ready. */
interface UniverseConfig {
  bus: string;
  cafile: string;
  connectTo: string;
  /** The UDP port of its name server, which sends every server host's SRV query to its status server at "localhost". */
  nameServer: number;
  /** The bus name of another program's media player on its bus. */
  player: string;
  version: string;
}

/** A request for one of the version's files, as the universe logged it. */
export interface FileRequest {
  path: string;
  served: 'whole' | 'cut';
}

export class Universe {
  private constructor(
    private readonly child: ChildProcess,
    private readonly lines: Interface,
    readonly config: UniverseConfig,
  ) {}

  static async start(): Promise<Universe> {
    const child = spawn(join(BUILD, 'tolm-fake-universe'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = createInterface({ input: child.stdout! });
    const first = await Universe.nextLine(lines, child);
    return new Universe(child, lines, JSON.parse(first) as UniverseConfig);
  }

  private static nextLine(lines: Interface, child: ChildProcess): Promise<string> {
    return new Promise((resolve, reject) => {
      const onExit = (code: number | null) => reject(new Error(`tolm-fake-universe ended with ${code}`));
      child.once('exit', onExit);
      lines.once('line', (line) => {
        child.off('exit', onExit);
        resolve(line);
      });
    });
  }

  private async ask(command: string): Promise<unknown> {
    const answer = Universe.nextLine(this.lines, this.child);
    this.child.stdin!.write(`${command}\n`);
    return JSON.parse(await answer);
  }

  /** After `files` more of the version's files are served whole, the service stops answering. */
  async cutAfter(files: number): Promise<void> {
    await this.ask(`cut ${files}`);
  }
  async restore(): Promise<void> {
    await this.ask('restore');
  }
  async log(): Promise<FileRequest[]> {
    return (await this.ask('log')) as FileRequest[];
  }
  /** The URIs the universe's file manager was asked to show (ShowItems) so far, in order. */
  async shown(): Promise<string[]> {
    return (await this.ask('shown')) as string[];
  }

  /** The PlaybackStatus of the universe's media player ("Playing", "Paused"), read over its bus. */
  async playbackStatus(): Promise<string> {
    const { stdout } = await run(
      'gdbus',
      ['call', '--session', '--dest', this.config.player, '--object-path', '/org/mpris/MediaPlayer2', '--method', 'org.freedesktop.DBus.Properties.Get', 'org.mpris.MediaPlayer2.Player', 'PlaybackStatus'],
      { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: this.config.bus }, timeout: 10_000 },
    );
    // (<'Playing'>,)
    return /'(\w+)'/.exec(stdout)?.[1] ?? stdout.trim();
  }

  async stop(): Promise<void> {
    const ended = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.stdin!.end();
    await ended;
  }
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => resolve(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

/** What the page's finder script takes: a path of [role, name] steps, each inside the one before it. A name "/…/" is a pattern. */
export type Step = [role: string, name?: string];

// Finds the first visible element of each step's role and accessible name inside the one before it.
const FINDER = `
const steps = arguments[0];
const nameOf = (el) => {
  const label = el.getAttribute('aria-label');
  if (label) return label.trim();
  const by = el.getAttribute('aria-labelledby');
  if (by) return by.split(/\\s+/).map((id) => (document.getElementById(id) || {}).textContent || '').join(' ').replace(/\\s+/g, ' ').trim();
  if (el.labels && el.labels.length) return [...el.labels].map((l) => l.textContent || '').join(' ').replace(/\\s+/g, ' ').trim();
  return (el.textContent || '').replace(/\\s+/g, ' ').trim();
};
const selectors = {
  alert: '[role="alert"]', button: 'button,[role="button"]', dialog: '[role="dialog"]', label: 'label',
  navigation: 'nav,[role="navigation"]', radio: '[role="radio"]', region: 'section[aria-label],[role="region"]',
  tab: '[role="tab"]', textbox: 'input:not([type]),input[type="text"],textarea', css: '*',
};
const matches = (el, name) => name === undefined || name === null
  || (name.startsWith('/') ? new RegExp(name.slice(1, -1)).test(nameOf(el)) : nameOf(el) === name);
const visible = (el) => el.getClientRects().length > 0;
let root = document;
for (const [role, name] of steps) {
  const candidates = role.startsWith('css:') ? root.querySelectorAll(role.slice(4)) : root.querySelectorAll(selectors[role]);
  root = [...candidates].find((el) => visible(el) && (role.startsWith('css:') || matches(el, name))) || null;
  if (!root) return null;
}
return root;
`;

/**
 * The least share of the content area's pixels that must differ from its main colour: a page shows
 * at least its heading and some text, while a content area left blank is one colour throughout.
 */
const DRAWN_SHARE = 0.004;

// The content container's box in screenshot pixels, within the window: the first of the page's
// content containers in document order, as the page changes them.
const CONTENT_BOX = `
const content = document.querySelector('main, .settings-content, .page-shell-content');
if (!content) return null;
const rect = content.getBoundingClientRect();
const scale = window.devicePixelRatio || 1;
const x = Math.max(0, rect.left);
const y = Math.max(0, rect.top);
const right = Math.min(window.innerWidth, rect.right);
const bottom = Math.min(window.innerHeight, rect.bottom);
return { x: x * scale, y: y * scale, width: Math.max(0, right - x) * scale, height: Math.max(0, bottom - y) * scale };
`;

/** Each running process's parent, from /proc. */
function parents(): Map<number, { parent: number; name: string }> {
  const found = new Map<number, { parent: number; name: string }>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      // pid (name) state ppid ...: the name may hold spaces and parentheses, so read from the last ')'.
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const parent = Number(stat.slice(close + 2).split(' ')[1]);
      found.set(Number(entry), { parent, name });
    } catch {
      // The process ended meanwhile.
    }
  }
  return found;
}

/**
 * The program's environment: the universe's bus (keyring, tray host, single instance), a home whose
 * folders are all temporary, and the journey's own `extra` variables.
 */
function environment(universe: Universe, home: string, extra: NodeJS.ProcessEnv): NodeJS.ProcessEnv {
  return {
    ...process.env,
    DBUS_SESSION_BUS_ADDRESS: universe.config.bus,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_STATE_HOME: join(home, 'state'),
    // No accessibility bus on the private session bus: GTK would wait for one.
    NO_AT_BRIDGE: '1',
    GDK_BACKEND: 'x11',
    // GTK's own file chooser, which the journeys answer through X, rather than a desktop portal's.
    GTK_USE_PORTAL: '0',
    MESA_SHADER_CACHE_DISABLE: 'true',
    ...extra,
  };
}

/** WebKitWebDriver on a free port with `args`, once it answers. */
async function startDriver(env: NodeJS.ProcessEnv, args: string[] = []): Promise<{ driver: ChildProcess; base: string }> {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, ...args], { stdio: ['ignore', 'inherit', 'inherit'], env });
  const base = `http://127.0.0.1:${port}`;
  await until('WebKitWebDriver to answer', () => driverReady(base));
  return { driver, base };
}

/** The desktop program under WebDriver, for one journey: its data lives in a home of its own. */
export class Desktop {
  session: Session | null = null;
  /** The drivers that took over the program after its session ended under it (see `reconnect`). */
  private readonly attached: ChildProcess[] = [];
  private constructor(
    private readonly universe: Universe,
    private readonly driver: ChildProcess,
    private readonly base: string,
    readonly home: string,
    private readonly journey: string,
    private readonly extra: NodeJS.ProcessEnv,
  ) {}

  /** `env`: variables the journey adds to the program's environment. */
  static async start(universe: Universe, journey: string, env: NodeJS.ProcessEnv = {}): Promise<Desktop> {
    const home = mkdtempSync(join(tmpdir(), 'tolm-window-'));
    for (const folder of ['data', 'config', 'cache', 'state']) mkdirSync(join(home, folder));
    const { driver, base } = await startDriver(environment(universe, home, env));
    mkdirSync(SCREENSHOTS, { recursive: true });
    return new Desktop(universe, driver, base, home, journey, env);
  }

  /** The process id of the program that the driver started, or null when it does not run. */
  private program(): number | null {
    for (const [pid, { parent, name }] of parents()) {
      if (parent === this.driver.pid && name === 'tolm-automated') return pid;
    }
    return null;
  }

  /**
   * A new session with the program as it runs: WebKit ends a session whose page's web process
   * crashed, while the program goes on. A driver of its own connects to the program's automation
   * server, whose address the first driver gave the program in its environment.
   */
  async reconnect(): Promise<void> {
    const ending = this.session;
    if (ending) {
      await until('the session to end', () => ending.execute('return true;').then(() => false, () => true));
    }
    this.session = null;
    const program = this.program();
    if (program === null) throw new Error('the program does not run');
    const server = readFileSync(`/proc/${program}/environ`, 'latin1')
      .split('\0')
      .find((entry) => entry.startsWith('WEBKIT_INSPECTOR_SERVER='))
      ?.slice('WEBKIT_INSPECTOR_SERVER='.length);
    if (!server) throw new Error('the program has no automation server');
    const { driver, base } = await startDriver(environment(this.universe, this.home, this.extra), [`--target=${server}`]);
    this.attached.push(driver);
    // The driver connects to the running program; the binary it names is never started.
    this.session = await Session.start(base, '/bin/true', []);
  }

  /** Starts the program in a new session and waits until its page shows its frame. */
  async open(): Promise<Session> {
    const { connectTo, cafile, nameServer } = this.universe.config;
    // The server pings look names up only on loopback: SRV queries at the universe's name server, "localhost" as 127.0.0.1.
    const lookups = ['--name-server', String(nameServer), '--resolve', 'localhost:127.0.0.1'];
    this.session = await Session.start(this.base, join(BUILD, 'tolm-automated'), ['--connect-to', connectTo, '--cafile', cafile, ...lookups]);
    await until('the page to show its frame', () => this.find(['css:main']), 60_000);
    return this.session;
  }

  private get live(): Session {
    if (!this.session) throw new Error('no session');
    return this.session;
  }

  find(...steps: Step[]): Promise<ElementRef | null> {
    return this.live.elementBy(FINDER, [steps]);
  }

  /** Waits until the element is there and takes a click (a sheet may still be moving in), then clicks it. */
  async click(...steps: Step[]): Promise<void> {
    await until(`${JSON.stringify(steps)} to take a click`, async () => {
      const element = await this.find(...steps);
      if (!element) return null;
      await this.live.execute('arguments[0].scrollIntoView({ block: "center" });', [element]);
      await this.live.click(element);
      return true;
    });
  }

  async fill(text: string, ...steps: Step[]): Promise<void> {
    const element = await until(`${JSON.stringify(steps)} to show`, () => this.find(...steps));
    await this.live.clear(element);
    await this.live.type(element, text);
  }

  /** The visible text of the element, or null when it is not there. */
  async text(...steps: Step[]): Promise<string | null> {
    const element = await this.find(...steps);
    return element ? this.live.execute<string>('return arguments[0].innerText;', [element]) : null;
  }

  /** Waits until the element's text satisfies `test`, and answers it. */
  waitText(what: string, test: (text: string) => boolean, steps: Step[], timeoutMs = 30_000): Promise<string> {
    return until(what, async () => {
      const text = await this.text(...steps);
      return text !== null && test(text) ? text : null;
    }, timeoutMs);
  }

  /**
   * Saves the window's page as <journey>-<step>.png under the build tree, and fails when the
   * page's content area in it is blank: one colour throughout.
   */
  async screenshot(step: string): Promise<void> {
    const png = await this.live.screenshot();
    writeFileSync(join(SCREENSHOTS, `${this.journey}-${step}.png`), png);
    const box = await this.live.execute<Box | null>(CONTENT_BOX);
    if (!box) throw new Error(`${step}: the page shows no content area`);
    const share = drawnShare(decodePng(png), box);
    if (share < DRAWN_SHARE) {
      throw new Error(`${step}: the content area is blank (${(share * 100).toFixed(2)} % of it drawn) in ${this.journey}-${step}.png`);
    }
  }

  /** Asks for the window at `width` × `height` and waits until the page has that viewport. */
  async resize(width: number, height: number): Promise<void> {
    await this.live.setWindowSize(width, height);
    await until(`the window at ${width} × ${height}`, async () =>
      this.live.execute<boolean>('return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];', [width, height]),
    );
  }

  /** The process ids of the web processes of the program that the driver runs (WebKitWebProcess, named by its first 15 letters). */
  webProcesses(): number[] {
    const table = parents();
    const under = (pid: number): boolean => {
      for (let at = table.get(pid)?.parent; at !== undefined && at > 1; at = table.get(at)?.parent) {
        if (at === this.driver.pid) return true;
      }
      return false;
    };
    return [...table].filter(([pid, { name }]) => name === 'WebKitWebProces' && under(pid)).map(([pid]) => pid);
  }

  /** The library as the program stored it. */
  state(): { games: Array<Record<string, unknown>>; accounts?: unknown; [key: string]: unknown } {
    return JSON.parse(readFileSync(join(this.home, 'data', 'app.tolm.launcher', 'state.json'), 'utf8'));
  }

  /** Ends the session (and with it the program, if it still runs). */
  async close(): Promise<void> {
    const session = this.session;
    this.session = null;
    if (session) await session.end().catch(() => undefined);
  }

  /** Whether the program holds its single-instance name on the bus, that is, whether it still runs. */
  async running(): Promise<boolean> {
    const { stdout } = await run(
      'dbus-send',
      ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', `string:${APP_ID}`],
      { env: environment(this.universe, this.home, this.extra) },
    );
    return /boolean true/.test(stdout);
  }

  async stop(): Promise<void> {
    // Taken while it comes within 10 s, and only in the session that started the program: a session
    // that took over a program after its web process crashed twice (when acceleration is off) takes
    // many seconds for a screenshot or never answers one.
    if (this.attached.length === 0) {
      await Promise.race([this.screenshot('last').catch(() => undefined), new Promise((resolve) => setTimeout(resolve, 10_000))]);
    }
    // A driver that took over the program does not end it with the session.
    const program = this.attached.length > 0 ? this.program() : null;
    if (program !== null) {
      this.session = null;
      process.kill(program, 'SIGTERM');
    }
    await this.close();
    await until('the program to end', async () => !(await this.running()));
    for (const driver of [...this.attached, this.driver]) {
      if (driver.exitCode !== null || driver.signalCode !== null) continue;
      const ended = new Promise((resolve) => driver.once('exit', resolve));
      driver.kill('SIGTERM');
      await ended;
    }
    rmSync(this.home, { recursive: true, force: true });
  }

  /** A second start of the program on the same bus and home: it hands over to the first, which shows its window. */
  async startAgain(): Promise<void> {
    await run(join(BUILD, 'tolm-automated'), [], { env: environment(this.universe, this.home, this.extra), timeout: 30_000 });
    console.log(`${((Date.now() - started) / 1000).toFixed(1)} s: the second start handed over`);
  }
}

/** Creates the offline profile `name` from the sidebar's account button, and waits until it is selected. */
export async function createOfflineProfile(desktop: Desktop, name: string): Promise<void> {
  await desktop.click(['navigation', 'Pages'], ['button', 'Add an account']);
  await desktop.click(['dialog', 'Accounts'], ['button', 'Create offline profile']);
  await desktop.fill(name, ['dialog', 'New offline profile'], ['textbox', 'Display name']);
  await desktop.click(['dialog', 'New offline profile'], ['button', 'Create offline profile']);
  await until('the account to be selected', () => desktop.find(['navigation', 'Pages'], ['button', `Account: ${name}, offline profile. Switch account`]));
}

/** Clicks the create sheet's game type card whose name matches `pattern` ("/^Fabric/") until it is the checked one; the card takes a click once its builds have come. */
export async function chooseGameType(desktop: Desktop, sheet: Step, pattern: string): Promise<void> {
  await until(`${pattern} to be chosen`, async () => {
    const radio = await desktop.find(sheet, ['css:[role="radiogroup"][aria-label="Game type"]'], ['radio', pattern]);
    if (!radio) return false;
    if ((await desktop.session!.execute<string>('return arguments[0].getAttribute("aria-checked");', [radio])) === 'true') return true;
    await desktop.session!.click(radio);
    return false;
  });
}

/** From the create sheet: Review install, the plan once it holds `plan`, Install now; waits until the install ends. */
export async function installReviewed(desktop: Desktop, sheet: Step, plan: string): Promise<void> {
  await desktop.click(sheet, ['button', 'Review install']);
  const review: Step = ['dialog', 'Review before installing'];
  await desktop.waitText('the plan', (text) => text.includes(plan), [review]);
  await desktop.click(review, ['button', 'Install now']);
  await until('the review to close', async () => (await desktop.find(review)) === null);
  await desktop.waitText('the install to finish', (text) => text.includes('Installation verified. Your world is ready.'), [['css:body']], 90_000);
}

/**
 * Ctrl+N, the release `version` as the game type whose card's name starts with `type` ("Vanilla",
 * "Fabric"), reviewed and installed; waits until the install ends. `ready` waits, before the
 * review, for what the type shows once chosen (a loader's build).
 */
export async function installNewGame(desktop: Desktop, version: string, type: string, ready?: (sheet: Step) => Promise<unknown>): Promise<void> {
  await desktop.session!.press('n', [KEYS.control]);
  const sheet: Step = ['dialog', 'Create a game'];
  await desktop.waitText('the latest release to be selected', (text) => text === version, [sheet, ['css:.version-row[aria-selected="true"] .version-id']]);
  await chooseGameType(desktop, sheet, `/^${type}/`);
  await ready?.(sheet);
  await installReviewed(desktop, sheet, `${version} · ${type}`);
}

/**
 * Stops the game `name` that Home's selected game area shows running, from the Stop sheet, and
 * waits until its window has gone; then opens its Manage drawer on Logs and answers the log once it
 * holds the game's last line. The drawer stays open.
 */
export async function stopAndReadLog(desktop: Desktop, name: string): Promise<string> {
  const area: Step = ['region', 'Selected game'];
  await desktop.click(area, ['button', 'Stop Minecraft']);
  await desktop.click(['dialog', 'Stop Minecraft?'], ['button', 'Stop game']);
  await until('the game’s window to go', async () => (await windowMapState('TOLM fake game')) === null, 60_000);
  await desktop.click(area, ['button', 'Manage']);
  const drawer: Step = ['dialog', name];
  await desktop.click(drawer, ['tab', 'Logs']);
  return desktop.waitText('the game’s log', (text) => text.includes('WINDOW SHOWN'), [drawer, ['css:pre']]);
}

/** Skips the first-run tour that a fresh start shows. */
export async function skipTour(desktop: Desktop): Promise<void> {
  await desktop.waitText('the tour', (text) => text.startsWith('1 of '), [['dialog'], ['css:.tour-count']]);
  await desktop.screenshot('tour');
  await desktop.click(['dialog'], ['button', 'Skip']);
  await until('the tour to close', async () => (await desktop.find(['css:.tour-card'])) === null);
}

/** The map state of the X window titled `title` ("IsViewable", "IsUnMapped", ...), or null when there is none. */
export async function windowMapState(title: string): Promise<string | null> {
  try {
    const { stdout } = await run('xwininfo', ['-name', title]);
    return /Map State: (\w+)/.exec(stdout)?.[1] ?? null;
  } catch {
    return null;
  }
}
