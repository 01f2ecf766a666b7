/**
 * The migration hub: other launchers' instances found on this computer (or
 * the one dropped instance), each with a button that turns it into a game of
 * the library, and the live status of the migration started here. A scan
 * failure stays inline in the sheet; a migration failure reaches the banner.
 */
import { useCallback, useEffect, useState } from 'react';
import { useServices } from '../frame/services';
import { Sheet } from '../frame/Sheet';
import { useLatestRequest } from '../state/latest-request';
import { isBusy } from '../state/operation';
import { usePageState } from '../state/store';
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

/** The migration this sheet started: its label, and the operation that stood before it, whose ending is not its own. */
interface Started {
  label: string;
  before: string | null;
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

  // The end of the migration started here: "ready" closes the sheet, a failure frees the buttons.
  const ownOperation = started !== null && operation !== null && operation.id !== started.before ? operation : null;
  useEffect(() => {
    if (!ownOperation) return;
    if (ownOperation.phase === 'ready') frame.closeSheet();
    else if (ownOperation.phase === 'failed' || ownOperation.phase === 'cancelled') setStarted(null);
  }, [ownOperation, frame]);

  const migrate = async (instance: Instance) => {
    setError('');
    const before = store.get().snapshot.operation?.id ?? null;
    const reply = await controller.runOp('migrateInstance', { path: instance.path, worldsOnly: !instance.supported });
    if (reply !== undefined) setStarted({ label: migrationLabel(instance), before });
  };

  const chooseFolder = async () => {
    const folder = await askForPath(platform, controller, HUB_FOLDER_DIALOG);
    if (folder) await scan(folder);
  };

  const migrating = started !== null;
  const pickerDisabled = !controller.desktop || migrating;
  const progress = ownOperation?.phase === 'copying' ? migrationProgress(ownOperation) : null;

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
