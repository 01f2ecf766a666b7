/**
 * The migration hub: other launchers' instances found on this computer (or
 * the one dropped instance), each with a button that turns it into a game of
 * the library, and the live status of the migration started here. Failures
 * of its scans and of the migrations it started show inside it; one that
 * ends after it was closed shows in passing.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import { useServices } from '../frame/services';
import { Sheet } from '../frame/Sheet';
import { useLatestRequest } from '../state/latest-request';
import { isBusy } from '../state/operation';
import { ASKED, followOwn, type OwnOperation } from '../state/own-operation';
import { shownInSheet, usePageState } from '../state/store';
import { askForPath } from './file-chooser';
import {
  instanceContentLine,
  instanceVersionLine,
  migrationLabel,
  migrationProgress,
  readInstance,
  readInstances,
  type Instance,
} from './model';
import './imports.css';

export const NOTHING_IN_FOLDER_MESSAGE = 'No Prism, MultiMC or CurseForge instances were found in that folder.';
export const HUB_FOLDER_DIALOG = { directory: true, title: 'Choose a launcher or instance folder' } as const;

/** The migration this sheet started: its label, and where it stands. */
interface Started {
  label: string;
  own: OwnOperation;
}

function initialList(data: unknown): Instance[] | null {
  const instance = readInstance((data as { instance?: unknown } | null)?.instance);
  return instance ? [instance] : null;
}

function InstanceCard({ instance, disabled, onImport }: { instance: Instance; disabled: boolean; onImport(): void }) {
  return (
    <li className={instance.supported ? 'instance-card' : 'instance-card instance-limited'}>
      <p className="eyebrow">{instance.source.toUpperCase()}</p>
      <h3 title={instance.path}>{instance.name || 'Untitled instance'}</h3>
      <p className="instance-line">{instanceVersionLine(instance)}</p>
      <p className="instance-line">{instanceContentLine(instance)}</p>
      <p className="setting-note">{instance.note}</p>
      <button type="button" className={instance.supported ? 'primary' : undefined} disabled={disabled} onClick={onImport}>
        {instance.supported ? 'Import' : 'Import worlds'}
      </button>
    </li>
  );
}

export function MigrationHub() {
  const { store, controller, frame, platform } = useServices();
  const data = usePageState(store, (state) => state.sheetData);
  const operation = usePageState(store, (state) => state.snapshot.operation);
  const busy = isBusy(operation);
  const [instances, setInstances] = useState<Instance[]>(() => initialList(data) ?? []);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [started, setStarted] = useState<Started | null>(null);
  const scans = useLatestRequest();

  const scan = useCallback(
    async (folder: string | null) => {
      const live = scans.begin();
      setError('');
      setLoading(true);
      try {
        const found = readInstances(await controller.callOp('migrationScan', folder === null ? {} : { folder }));
        if (!live()) return;
        setInstances(found);
        if (folder !== null && found.length === 0) setError(NOTHING_IN_FOLDER_MESSAGE);
      } catch (failure) {
        if (!live()) return;
        setInstances([]);
        setError(failure instanceof Error ? failure.message : String(failure));
      } finally {
        if (live()) setLoading(false);
      }
    },
    [controller, scans],
  );

  useEffect(() => {
    // Outside the desktop window there is nothing to scan; the list stays empty.
    if (initialList(data) === null && controller.desktop) void scan(null);
    // Only on opening: the sheet keeps its list until it scans again.
  }, []);

  // Every record from the ask on, as the store receives them: a render may come too late to see one.
  const following = useRef<(() => void) | null>(null);
  const stopFollowing = useCallback(() => {
    following.current?.();
    following.current = null;
  }, []);
  useEffect(() => stopFollowing, [stopFollowing]);

  // The end of the migration started here: "ready" closes the sheet, any other end frees the buttons.
  const ended = started?.own.stage === 'ended' ? started.own.record : null;
  useEffect(() => {
    if (!ended) return;
    stopFollowing();
    if (ended.phase === 'ready') frame.closeSheet();
    else setStarted(null);
  }, [ended, frame, stopFollowing]);

  const migrate = async (instance: Instance) => {
    // A new start takes back what the hub said about the last one.
    setError('');
    if (shownInSheet(store.get().bannerSource, store.get())) controller.clearBanner();
    stopFollowing();
    let own = ASKED;
    following.current = store.subscribe(() => {
      const next = followOwn(own, store.get().snapshot.operation);
      if (next === own) return;
      own = next;
      setStarted((current) => current && { ...current, own });
    });
    setStarted({ label: migrationLabel(instance), own });
    const reply = await controller.runOp('migrateInstance', { path: instance.path, worldsOnly: !instance.supported });
    // Refused: nothing runs, and the refusal shows here.
    if (reply === undefined) {
      stopFollowing();
      setStarted(null);
    }
  };

  const chooseFolder = async () => {
    const folder = await askForPath(platform, controller, HUB_FOLDER_DIALOG);
    if (folder) await scan(folder);
  };

  const migrating = started !== null;
  const pickerDisabled = !controller.desktop || migrating;
  const running = started?.own.stage === 'running' ? started.own.record : null;
  const progress = running?.phase === 'copying' ? migrationProgress(running) : null;

  return (
    <Sheet
      label="Bring your games"
      title="Bring your games"
      eyebrow="Migration hub"
      size="full"
      actions={
        <>
          <button type="button" className="link-button" disabled={pickerDisabled} onClick={() => void scan(null)}>
            Scan again
          </button>
          <button type="button" disabled={pickerDisabled} onClick={() => void chooseFolder()}>
            Choose a folder
          </button>
        </>
      }
    >
      <p className="page-lead">
        Prism Launcher, MultiMC and CurseForge instances become TOLM games, with their worlds, mods and settings. Your originals are only read, never
        changed.
      </p>
      {error && (
        <div className="inline-error" role="alert">
          <p className="inline-error-message">{error}</p>
        </div>
      )}
      {started && progress && (
        <div className="notice migration-status" role="status">
          <p className="migration-title">{`Copying ${started.label}`}</p>
          <p className="migration-line">{progress.line}</p>
          <progress className="progress" aria-label="Migration progress" max={1} value={progress.fraction} />
        </div>
      )}
      {loading ? (
        <p className="empty-note" role="status">
          Looking for other launchers on this PC…
        </p>
      ) : instances.length === 0 ? (
        <p className="empty-note">
          No instances found in the usual places. MultiMC and custom CurseForge folders can live anywhere; choose the folder below.
        </p>
      ) : (
        <ul className="instance-list">
          {instances.map((instance) => (
            <InstanceCard key={instance.path} instance={instance} disabled={busy || migrating} onImport={() => void migrate(instance)} />
          ))}
        </ul>
      )}
      <p className="setting-note">
        Close the other launcher first. TOLM copies worlds, mods, configs, resource and shader packs, screenshots, options and server lists. Accounts, logs
        and launcher settings are never opened. Minecraft itself downloads when you press Install.
      </p>
    </Sheet>
  );
}
