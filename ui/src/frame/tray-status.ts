/**
 * The status the page pushes into the tray icon: its tooltip lines, the Play
 * item's text and whether Play and Stop apply. The page sends it whenever it
 * changes; a failure is ignored, since the tray is only a convenience.
 */
import { formatPlayTime } from '../format';
import { isGameActive } from '../state/operation';
import { isGameRunning, selectedAccountOf, selectedGameOf, type Snapshot } from '../state/snapshot';

export interface TrayStatus {
  tooltip: string;
  play: string;
  canPlay: boolean;
  running: boolean;
}

/** "Vanilla" without a loader, "Quilt" for a Quilt loader, else "Fabric". */
export function loaderWord(loader: string | null): string {
  if (!loader) return 'Vanilla';
  return loader.startsWith('quilt:') ? 'Quilt' : 'Fabric';
}

export function trayStatusFor(snapshot: Snapshot): TrayStatus {
  const game = selectedGameOf(snapshot);
  const account = selectedAccountOf(snapshot);
  const running = isGameRunning(snapshot, game?.id);
  const active = isGameActive(snapshot.operation, game?.id);
  const lines = [`TOLM ${snapshot.version}`];
  if (game) {
    lines.push(`${game.name} · ${loaderWord(game.loader)} ${game.version}`);
    if (running) lines.push('Minecraft is running');
    else if (active) lines.push(snapshot.operation?.message || 'Working…');
    else if (game.installed) lines.push(game.playtime > 0 ? `Ready to play · ${formatPlayTime(game.playtime)} played` : 'Ready to play');
    else lines.push('Not installed yet');
  } else {
    lines.push('No games yet');
  }
  if (account) lines.push(`Playing as ${account.name}`);
  return {
    tooltip: lines.join('\n'),
    play: game ? `${game.installed ? 'Play' : 'Install'} ${game.name}` : 'Create a game',
    canPlay: game !== null && !active,
    running,
  };
}

/**
 * Sends the tray status now and again whenever it changes; returns the
 * teardown. `send` is the op call; its failures are ignored.
 */
export function followTrayStatus(
  read: () => Snapshot,
  subscribe: (listener: () => void) => () => void,
  send: (status: TrayStatus) => Promise<unknown>,
): () => void {
  let last = '';
  const push = () => {
    const status = trayStatusFor(read());
    const text = JSON.stringify(status);
    if (text === last) return;
    last = text;
    send(status).catch(() => {});
  };
  push();
  return subscribe(push);
}
