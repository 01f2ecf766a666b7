/**
 * Why a project of the performance pack failed to install, found out from what the providers
 * say of it rather than from the failure's text: installed when the game's installed set holds
 * the project, no build when it has no version for the game, and otherwise a failure of its own
 * (the project missing, the network down), which is told with its own message.
 */
import type { OpCall } from '../page/ops';
import { installedKey, type PackSkipCause } from './model';

export async function packSkipCause(call: OpCall, slug: string, gameId: string, installed: ReadonlySet<string>): Promise<PackSkipCause> {
  const project = { provider: 'modrinth', kind: 'mod', id: slug } as const;
  try {
    const page = await call('discoverProject', project);
    if (typeof page?.id === 'string' && installed.has(installedKey({ provider: 'modrinth', project: page.id }))) return 'installed';
    const versions = await call('discoverVersions', { ...project, gameId });
    return Array.isArray(versions) && versions.length === 0 ? 'no-build' : 'failed';
  } catch {
    // What the project is cannot be learnt either: the install's own failure says why.
    return 'failed';
  }
}
