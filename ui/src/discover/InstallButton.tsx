/**
 * What Discover's cards and project panel share: the context they act through, and the install
 * button, whose label follows the install's state.
 */
import type { Game } from '../state/snapshot';
import { hitKey, type Kind, type SearchHit } from './model';

export type InstallState = 'busy' | 'done';

export interface DiscoverContext {
  game: Game | null;
  kind: Kind;
  vanilla: boolean;
  installed: ReadonlySet<string>;
  installState(hit: SearchHit): InstallState | undefined;
  install(hit: SearchHit, versionId?: string): void;
  cancel(): void;
  reloadInstalled(): void;
}

function installLabel(kind: string, state: InstallState | undefined): string {
  const modpack = kind === 'modpack';
  if (state === 'busy') return modpack ? ' Preparing' : ' Installing';
  if (state === 'done') return modpack ? ' Opened' : ' Installed';
  return modpack ? ' Create game' : ' Install';
}

export function InstallButton({ hit, context, label }: { hit: SearchHit; context: DiscoverContext; label?: string | undefined }) {
  const state = context.installed.has(hitKey(hit)) ? 'done' : context.installState(hit);
  const modpack = context.kind === 'modpack';
  const blocked = !modpack && (context.game === null || context.vanilla);
  return (
    <button
      type="button"
      className="discover-install"
      disabled={state !== undefined || blocked}
      onClick={(event) => {
        event.stopPropagation();
        context.install(hit);
      }}
    >
      {label && state === undefined ? label : installLabel(context.kind, state)}
    </button>
  );
}
