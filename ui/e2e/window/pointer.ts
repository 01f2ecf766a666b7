/**
 * The X side of a real-window journey, through xdotool: windows found by their
 * title, keys typed into a native dialog, and a real drag of a file from a
 * small GTK window (build/tolm-drag-source) onto the launcher's window.
 */
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';
import { BUILD, until } from './world';

const run = promisify(execFile);

export async function xdotool(...args: string[]): Promise<string> {
  const { stdout } = await run('xdotool', args, { timeout: 30_000 });
  return stdout;
}

/** The id of the first viewable X window whose title matches `pattern` (a regular expression), or null. */
export async function viewableWindow(pattern: string): Promise<string | null> {
  try {
    // xdotool answers 1 when no window matches.
    return (await xdotool('search', '--onlyvisible', '--name', pattern)).split('\n').find((line) => line !== '') ?? null;
  } catch {
    return null;
  }
}

/** The window's centre on the screen. */
export async function windowCentre(id: string): Promise<{ x: number; y: number }> {
  const shell = await xdotool('getwindowgeometry', '--shell', id);
  const value = (name: string) => Number(new RegExp(`^${name}=(\\d+)$`, 'm').exec(shell)?.[1]);
  return { x: value('X') + Math.floor(value('WIDTH') / 2), y: value('Y') + Math.floor(value('HEIGHT') / 2) };
}

/**
 * Answers the GTK file chooser titled `title` with `path`: once it shows, it takes the keyboard,
 * Ctrl+L opens its location entry and the path is typed. Return accepts it only once the chooser
 * has looked the typed path up (until then its Open button is insensitive and Return does
 * nothing), so Return is sent to the dialog again while it stays. Waits until it has gone.
 */
export async function answerFileChooser(title: string, path: string): Promise<void> {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  const dialog = await until(`the file chooser “${title}”`, () => viewableWindow(pattern), 60_000);
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', '--clearmodifiers', 'ctrl+l');
  await xdotool('type', '--delay', '20', path);
  const closed = async () => (await viewableWindow(pattern)) === null;
  const deadline = Date.now() + 60_000;
  for (;;) {
    // To the dialog's own window: a key for a dialog that has gone reaches nothing else.
    await xdotool('key', '--window', dialog, 'Return').catch(() => undefined);
    try {
      await until('the file chooser to close', closed, 3_000);
      return;
    } catch (failure) {
      if (Date.now() > deadline) throw failure;
    }
  }
}

/** The drag source's window and what it said on its standard output, line by line. */
export class DragSource {
  private readonly said: string[] = [];
  private constructor(private readonly child: ChildProcess) {
    createInterface({ input: child.stdout! }).on('line', (line) => this.said.push(line));
  }

  /** Shows a window offering `path` as a drag, and waits until it is viewable. */
  static async start(path: string): Promise<{ source: DragSource; centre: { x: number; y: number } }> {
    // No accessibility bridge: GTK would start the bus for one and keep the drag waiting meanwhile.
    const env = { ...process.env, NO_AT_BRIDGE: '1' };
    const program = join(BUILD, 'tolm-drag-source');
    if (!existsSync(program)) throw new Error(`${program} is not built`);
    const child = spawn(program, [path], { stdio: ['ignore', 'pipe', 'inherit'], env });
    const source = new DragSource(child);
    const shown = await until('the drag source’s window', async () => source.said.find((line) => line.startsWith('shown ')), 60_000);
    const [, x, y] = shown.split(' ').map(Number);
    return { source, centre: { x: x ?? 0, y: y ?? 0 } };
  }

  heard(line: string): boolean {
    return this.said.some((said) => said === line || said.startsWith(`${line} `));
  }

  /** What the source said after it started. */
  get lines(): readonly string[] {
    return this.said;
  }

  async stop(): Promise<void> {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const ended = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await ended;
  }
}

/**
 * Drags the source's file from `from` onto the screen point `to` with the pointer: presses there,
 * moves a step at a time until the drag starts, then on to `to`, wiggling there until `over`
 * answers true (the target shows it has the drag), and releases. Waits until the source knows
 * how the drop ended, and answers whether the target took it.
 */
export async function dragTo(source: DragSource, from: { x: number; y: number }, to: { x: number; y: number }, over: () => Promise<boolean>): Promise<boolean> {
  await xdotool('mousemove', '--sync', String(from.x), String(from.y));
  await xdotool('mousedown', '1');
  try {
    // A few pixels a step past the drag threshold, then to and fro within the source's window.
    let step = 0;
    const near = () => ({ x: from.x - 3 * Math.min(step, 10) - (step % 2), y: from.y - 2 * Math.min(step, 10) });
    await until('the drag to begin', async () => {
      step += 1;
      await xdotool('mousemove', String(near().x), String(near().y));
      return source.heard('drag-begin');
    });
    // In steps, so the pointer crosses the windows between the two as a hand would.
    const steps = 8;
    const at = near();
    for (let i = 1; i <= steps; i++) {
      await xdotool('mousemove', String(Math.round(at.x + ((to.x - at.x) * i) / steps)), String(Math.round(at.y + ((to.y - at.y) * i) / steps)));
    }
    let wiggle = 0;
    await until('the window to show the drag over it', async () => {
      wiggle += 1;
      await xdotool('mousemove', String(to.x + (wiggle % 2) * 4), String(to.y));
      return over();
    });
  } finally {
    // Released whatever happened: a button left down would spoil the display for the journeys after.
    await xdotool('mouseup', '1');
  }
  await until('the drag to end', async () => source.heard('dropped') || source.heard('failed'));
  return source.heard('dropped');
}
