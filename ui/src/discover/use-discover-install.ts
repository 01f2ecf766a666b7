/**
 * Installing from Discover: the game's installed set, the state of each install this page
 * started, a modpack turned into a new game, cancelling, and the performance pack.
 */
import { useCallback, useEffect, useState } from 'react';
import { useServices } from '../frame/services';
import { useLatestRequest } from '../state/latest-request';
import type { Game } from '../state/snapshot';
import type { DiscoverContext, InstallState } from './InstallButton';
import { PERFORMANCE_PACK, hitKey, installedKey, messageOf, packSkip, packToast, type Kind, type SearchHit } from './model';

export interface InstallInputs {
  game: Game | null;
  kind: Kind;
  vanilla: boolean;
  /** Changes when the installed set may have changed outside this page. */
  refresh: number;
}

export function useDiscoverInstall({ game, kind, vanilla, refresh }: InstallInputs) {
  const { controller, frame } = useServices();
  const installedRequests = useLatestRequest();
  const [installed, setInstalled] = useState<ReadonlySet<string>>(new Set());
  const [installing, setInstalling] = useState<Record<string, InstallState>>({});
  const [pack, setPack] = useState<string | null>(null);
  const gameId = game?.id ?? null;
  const gameName = game?.name ?? 'the game';

  const reloadInstalled = useCallback(() => {
    const ticket = installedRequests.begin();
    if (!gameId) {
      setInstalled(new Set());
      return;
    }
    controller.callOp('discoverInstalled', { gameId }).then(
      (reply) => {
        if (!ticket()) return;
        const items = Array.isArray(reply) ? reply : [];
        setInstalled(new Set(items.map(installedKey)));
      },
      () => ticket() && setInstalled(new Set()),
    );
  }, [controller, installedRequests, gameId]);

  useEffect(() => reloadInstalled(), [reloadInstalled, refresh]);

  const install = useCallback(
    (hit: SearchHit, versionId?: string) => {
      const key = hitKey(hit);
      // A Stop asked for while this install runs is what ends it.
      const cancelsBefore = controller.cancelRequests;
      setInstalling((current) => ({ ...current, [key]: 'busy' }));
      const finish = (state: InstallState | null) =>
        setInstalling((current) => {
          const next = { ...current };
          if (state) next[key] = state;
          else delete next[key];
          return next;
        });
      const chosen = versionId ? { versionId } : {};
      const failed = (failure: unknown) => {
        finish(null);
        if (controller.cancelRequests !== cancelsBefore) controller.showToast(`Stopped installing ${hit.title}. Nothing was changed in ${gameName}.`);
        else controller.reportError(messageOf(failure));
      };
      if (kind === 'modpack') {
        controller.callOp('discoverModpack', { provider: hit.provider, id: hit.id, ...chosen }).then((reply) => {
          finish('done');
          const path = reply?.path;
          if (typeof path === 'string') void frame.handleDrop([path]);
        }, failed);
        return;
      }
      controller.callOp('discoverInstall', { provider: hit.provider, kind, id: hit.id, gameId: gameId ?? '', ...chosen }).then((reply) => {
        finish('done');
        const { message = '', notes = [] } = reply ?? {};
        controller.showToast([message, ...notes].filter((part) => part !== '').join(' '));
        reloadInstalled();
      }, failed);
    },
    [controller, frame, kind, gameId, gameName, reloadInstalled],
  );

  const addPack = async () => {
    if (!game || pack !== null) return;
    const added: string[] = [];
    const skipped: string[] = [];
    for (const [slug, name] of PERFORMANCE_PACK) {
      setPack(name);
      try {
        await controller.callOp('discoverInstall', { provider: 'modrinth', kind: 'mod', id: slug, gameId: game.id });
        added.push(name);
      } catch (failure) {
        skipped.push(packSkip(name, failure, game.version));
      }
    }
    setPack(null);
    reloadInstalled();
    controller.showToast(packToast(added, skipped, game.name));
  };

  const context: DiscoverContext = {
    game,
    kind,
    vanilla,
    installed,
    installState: (hit) => installing[hitKey(hit)],
    install,
    cancel: () => void controller.callOp('cancel').catch(() => {}),
    reloadInstalled,
  };

  return { context, installed, reloadInstalled, pack, addPack };
}
