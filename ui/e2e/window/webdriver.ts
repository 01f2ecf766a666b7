/**
 * A small client of the W3C WebDriver protocol, enough to drive the desktop
 * program's own window through WebKitWebDriver: sessions, elements found by
 * script, clicks, typing, keys, script runs and screenshots. Each call is one
 * HTTP request; a WebDriver error becomes a thrown Error with its message.
 */

/** The key under which WebDriver names an element in JSON. */
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

/** The key codes WebDriver reads for the keys a journey presses. */
export const KEYS = { alt: '\uE00A', arrowRight: '\uE014', control: '\uE009', end: '\uE010', enter: '\uE007', escape: '\uE00C', home: '\uE011' } as const;

export interface ElementRef {
  [ELEMENT_KEY]: string;
}

async function call(base: string, method: 'GET' | 'POST' | 'DELETE', path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(
    `${base}${path}`,
    body === undefined ? { method } : { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) },
  );
  const text = await response.text();
  const reply = (text ? JSON.parse(text) : {}) as { value?: unknown };
  const value = reply.value as { error?: string; message?: string } | null | undefined;
  if (!response.ok || (value && typeof value === 'object' && 'error' in value && typeof value.error === 'string')) {
    throw new Error(`WebDriver ${method} ${path}: ${value?.error ?? response.status}: ${value?.message ?? text}`);
  }
  return reply.value;
}

/** Whether the driver at `base` answers and takes a new session. */
export async function driverReady(base: string): Promise<boolean> {
  try {
    const status = (await call(base, 'GET', '/status')) as { ready?: boolean };
    return status.ready === true;
  } catch {
    return false;
  }
}

export class Session {
  private constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  /** A new session whose browser is `binary` started with `args`. */
  static async start(base: string, binary: string, args: string[]): Promise<Session> {
    const created = (await call(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    })) as { sessionId: string };
    return new Session(base, created.sessionId);
  }

  private command(method: 'GET' | 'POST' | 'DELETE', path: string, body?: unknown): Promise<unknown> {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  /** Ends the session; the driver ends the browser if it still runs. */
  async end(): Promise<void> {
    await this.command('DELETE', '');
  }

  /** Runs `script` (a function body reading `arguments`) in the page and answers its value. */
  execute<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.command('POST', '/execute/sync', { script, args }) as Promise<T>;
  }

  /** The element a script answers, or null when it answers none. */
  async elementBy(script: string, args: unknown[] = []): Promise<ElementRef | null> {
    const value = await this.execute<unknown>(script, args);
    return value && typeof value === 'object' && ELEMENT_KEY in value ? (value as ElementRef) : null;
  }

  async click(element: ElementRef): Promise<void> {
    await this.command('POST', `/element/${element[ELEMENT_KEY]}/click`, {});
  }

  async clear(element: ElementRef): Promise<void> {
    await this.command('POST', `/element/${element[ELEMENT_KEY]}/clear`, {});
  }

  /** Types `text` into the element, as keys. */
  async type(element: ElementRef, text: string): Promise<void> {
    await this.command('POST', `/element/${element[ELEMENT_KEY]}/value`, { text });
  }

  /** Presses `key` while holding `modifiers` (WebDriver key codes), as one chord. */
  async press(key: string, modifiers: string[] = []): Promise<void> {
    const down = [...modifiers, key].map((value) => ({ type: 'keyDown', value }));
    const up = [key, ...[...modifiers].reverse()].map((value) => ({ type: 'keyUp', value }));
    await this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] });
    await this.command('DELETE', '/actions');
  }

  /** Asks for the window to be `width` × `height`; the window may keep to its minimum size. */
  async setWindowSize(width: number, height: number): Promise<void> {
    await this.command('POST', '/window/rect', { width, height });
  }

  /**
   * The window's page as PNG bytes, once the page's animations that come to an end have ended (at
   * most 3 s) and two frames have been drawn after them: a page that is fading in would otherwise
   * be taken as its bare background. An animation that repeats for ever (a spinner, Home's drifting
   * clouds) is not waited for: it never ends, and would hold every screenshot for the whole 3 s.
   */
  async screenshot(): Promise<Buffer> {
    await this.command('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        const frames = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
        const ending = document.getAnimations().filter((animation) => Number.isFinite(animation.effect?.getComputedTiming().endTime ?? Infinity));
        const ended = Promise.all(ending.map((animation) => animation.finished.catch(() => undefined)));
        Promise.race([ended, new Promise((resolve) => setTimeout(resolve, 3000))]).then(frames);`,
      args: [],
    });
    return Buffer.from((await this.command('GET', '/screenshot')) as string, 'base64');
  }
}
