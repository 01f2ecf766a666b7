/** The update check of a game in Discover's strip, and its panel with "Update all". */
import { useState } from 'react';
import { Loader2 } from 'lucide-react';
import { useServices } from '../frame/services';
import type { Game } from '../state/snapshot';
import { messageOf, type UpdateEntry } from './model';

function nameOf(entry: UpdateEntry): string {
  return entry.title || entry.path.split('/').pop() || entry.path;
}

export function UpdatesStrip({ game, onChanged }: { game: Game; onChanged(): void }) {
  const { controller } = useServices();
  const [updates, setUpdates] = useState<UpdateEntry[] | null>(null);
  const [checking, setChecking] = useState(false);
  const [marked, setMarked] = useState<ReadonlySet<string>>(new Set());
  const [progress, setProgress] = useState<{ done: number; total: number; current: string } | null>(null);

  const check = async () => {
    setChecking(true);
    try {
      const reply = await controller.callOp('discoverUpdates', { gameId: game.id });
      setUpdates(Array.isArray(reply) ? reply : []);
    } catch (failure) {
      controller.reportError(failure);
    } finally {
      setChecking(false);
    }
  };

  const mark = (path: string, on: boolean) =>
    setMarked((current) => {
      const next = new Set(current);
      if (on) next.add(path);
      else next.delete(path);
      return next;
    });

  /** One update; the failure message, or null after success. */
  const updateOne = async (entry: UpdateEntry): Promise<{ message: string } | { error: string }> => {
    mark(entry.path, true);
    try {
      const reply = await controller.callOp('discoverUpdate', {
        gameId: game.id,
        path: entry.path,
        versionId: entry.versionId ?? null,
        title: entry.title ?? null,
        icon: entry.icon ?? null,
      });
      setUpdates((current) => (current ?? []).filter((item) => item.path !== entry.path));
      return { message: reply?.message ?? '' };
    } catch (failure) {
      return { error: messageOf(failure) };
    } finally {
      mark(entry.path, false);
    }
  };

  const updateSingle = async (entry: UpdateEntry) => {
    const result = await updateOne(entry);
    if ('error' in result) controller.reportError(result.error);
    else controller.showToast(`${nameOf(entry)}: ${result.message}`);
    onChanged();
  };

  const updateAll = async () => {
    if (progress !== null || !updates || updates.length === 0) return;
    const list = [...updates];
    const failed: string[] = [];
    for (const [index, entry] of list.entries()) {
      setProgress({ done: index, total: list.length, current: nameOf(entry) });
      if ('error' in (await updateOne(entry))) failed.push(nameOf(entry));
    }
    setProgress(null);
    onChanged();
    const ok = list.length - failed.length;
    if (failed.length > 0) controller.reportError(`Updated ${ok} of ${list.length}. Couldn't update: ${failed.join(', ')}.`);
    else controller.showToast(`Updated all ${ok} in ${game.name}. Old versions were removed.`);
  };

  const count = updates?.length ?? 0;
  return (
    <>
      {updates === null ? (
        <button type="button" disabled={checking} onClick={() => void check()}>
          {checking && <Loader2 size={14} className="spin" aria-hidden="true" />}
          {`Check ${game.name} for updates`}
        </button>
      ) : (
        <span className="discover-update-count">
          {count === 0 ? 'Everything is up to date' : `${count} ${count === 1 ? 'update' : 'updates'} available`}
        </span>
      )}
      {updates && count > 0 && (
        <section className="discover-updates" aria-label="Updates">
          <h3>{`${count} ${count === 1 ? 'update' : 'updates'} for ${game.name}`}</h3>
          {progress ? (
            <>
              <p>{`Updating ${progress.current} · ${progress.done + 1} of ${progress.total}`}</p>
              <div className="bar" role="progressbar" aria-valuenow={Math.round((progress.done / progress.total) * 100)}>
                <div style={{ width: `${Math.round((progress.done / progress.total) * 100)}%` }} />
              </div>
            </>
          ) : (
            <p>Old versions are deleted once the new ones are in place.</p>
          )}
          <button type="button" disabled={progress !== null} onClick={() => void updateAll()}>
            {progress ? (
              <>
                <Loader2 size={14} className="spin" aria-hidden="true" />
                Updating…
              </>
            ) : (
              'Update all'
            )}
          </button>
          <ul>
            {updates.map((entry) => (
              <li key={entry.path} className="discover-update-row">
                {entry.icon ? <img className="discover-icon" src={entry.icon} alt="" /> : <div className="discover-icon" aria-hidden="true" />}
                <span>{nameOf(entry)}</span>
                <span>{`${entry.current ?? '?'} → ${entry.latest ?? ''}`}</span>
                <button type="button" disabled={progress !== null || marked.has(entry.path)} onClick={() => void updateSingle(entry)}>
                  Update
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
    </>
  );
}
