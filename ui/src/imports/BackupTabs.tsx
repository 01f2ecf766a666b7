/**
 * The Worlds and Backups tabs of a game's details: where its worlds live,
 * making a backup, and restoring one. Backups and restores run as the
 * launcher's one operation, so their buttons wait while it is busy or the
 * game runs, and each closes the drawer as it starts. A restore replaces the
 * game's content, so it asks once first; the backup each restore made of
 * what it replaced is marked. While an interrupted import or restore holds
 * the game back, both tabs first name the backup that brings it back, with
 * its Restore button.
 */
import { useEffect, useRef, useState } from 'react';
import { EmptyNote } from '../frame/controls';
import { useServices } from '../frame/services';
import { useLatestRequest } from '../state/latest-request';
import { isBusy } from '../state/operation';
import { isGameRunning, type Game } from '../state/snapshot';
import { usePageState } from '../state/store';
import { backupTime, readBackups, recoveringBackup, recoveryNotice, restoreQuestion, savesPath, type BackupEntry } from './model';
import './imports.css';

const NO_BACKUPS: BackupEntry[] = [];

function useLocked(game: Game): boolean {
  const { store } = useServices();
  return usePageState(store, (state) => isGameRunning(state.snapshot, game.id) || isBusy(state.snapshot.operation));
}

/** Starts a backup or restore with the drawer closed first, so a failure shows in the banner of the page behind. */
function useStartFromDrawer() {
  const { frame } = useServices();
  return (start: () => Promise<unknown>) => {
    frame.closeSheet();
    void start();
  };
}

/**
 * The game's backups, read again whenever the drawer's tab or game changes; a failed read leaves
 * the list as it was. Nothing is read without a game ("").
 */
export function useBackups(gameId: string, tab: string): BackupEntry[] {
  const { controller } = useServices();
  // Kept with the game they belong to: another game's list never shows while its own is read.
  const [list, setList] = useState<{ gameId: string; entries: BackupEntry[] }>({ gameId: '', entries: [] });
  const requests = useLatestRequest();
  useEffect(() => {
    if (gameId === '') return;
    const live = requests.begin();
    controller.callOp('backups', { id: gameId }).then(
      (reply) => {
        if (live()) setList({ gameId, entries: readBackups(reply) });
      },
      (failure: unknown) => {
        if (live()) controller.reportError(failure);
      },
    );
  }, [controller, gameId, tab, requests]);
  return list.gameId === gameId ? list.entries : NO_BACKUPS;
}

/** The question a Restore button asks, with Cancel focused, so that a second Enter changes nothing. */
function RestoreQuestion({ game, entry, onCancel }: { game: Game; entry: BackupEntry; onCancel(): void }) {
  const { controller } = useServices();
  const startFromDrawer = useStartFromDrawer();
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), []);
  return (
    <div className="restore-question" role="group" aria-label={`Restore backup ${entry.id}?`}>
      <p>{restoreQuestion(entry)}</p>
      <div className="button-row">
        <button type="button" ref={cancel} onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="primary" onClick={() => startFromDrawer(() => controller.runOp('restore', { id: game.id, backup: entry.id }))}>
          Back up and restore
        </button>
      </div>
    </div>
  );
}

/** A backup's Restore button: it asks once, in its place, before the restore starts. */
function RestoreButton({ game, entry, label, primary = false }: { game: Game; entry: BackupEntry; label: string; primary?: boolean }) {
  const locked = useLocked(game);
  const [asking, setAsking] = useState(false);
  if (asking && !locked) return <RestoreQuestion game={game} entry={entry} onCancel={() => setAsking(false)} />;
  return (
    <button type="button" className={primary ? 'primary' : 'link-button'} disabled={locked} onClick={() => setAsking(true)}>
      {label}
    </button>
  );
}

/** The backup that brings a held-back game back, with its Restore button; nothing when no backup does. */
function RecoveryNotice({ game, entries }: { game: Game; entries: readonly BackupEntry[] }) {
  const entry = recoveringBackup(entries);
  if (!entry) return null;
  return (
    <div className="notice recovery-notice" role="status">
      <p>{recoveryNotice(entry)}</p>
      <RestoreButton game={game} entry={entry} label="Restore this backup" primary />
    </div>
  );
}

export function WorldsTab({ game, entries }: { game: Game; entries: readonly BackupEntry[] }) {
  const { store, controller } = useServices();
  const root = usePageState(store, (state) => state.snapshot.root);
  const locked = useLocked(game);
  const startFromDrawer = useStartFromDrawer();
  return (
    <div className="saves-tab">
      <RecoveryNotice game={game} entries={entries} />
      <p className="eyebrow">Isolated saves</p>
      <h3>{`Worlds Shelf · ${game.name}`}</h3>
      <p>Each TOLM game instance maintains an isolated saves folder. Worlds are never mixed, modified, or silently migrated across versions.</p>
      <div className="button-row">
        <button type="button" onClick={() => void controller.runOp('openFolder', { id: game.id })}>
          Open saves folder
        </button>
        <button type="button" disabled={locked} onClick={() => startFromDrawer(() => controller.runOp('backup', { id: game.id }))}>
          Backup worlds now
        </button>
      </div>
      <div className="notice saves-notice">
        <strong>Isolated Instance Directory</strong>
        <p className="path">{`Saves path: ${savesPath(root, game)}`}</p>
      </div>
    </div>
  );
}

export function BackupsTab({ game, entries }: { game: Game; entries: readonly BackupEntry[] }) {
  const { controller } = useServices();
  const locked = useLocked(game);
  const startFromDrawer = useStartFromDrawer();
  return (
    <div className="saves-tab">
      <RecoveryNotice game={game} entries={entries} />
      <p>Restoring first backs up your current content. Stop Minecraft before making or restoring a backup.</p>
      <div className="button-row">
        <button type="button" className="primary" disabled={locked} onClick={() => startFromDrawer(() => controller.runOp('backup', { id: game.id }))}>
          Create backup
        </button>
      </div>
      {entries.length === 0 ? (
        <EmptyNote>No backups yet.</EmptyNote>
      ) : (
        <ul className="backup-list">
          {entries.map((entry) => (
            <li key={entry.id} className="backup-row">
              <div>
                <p className="backup-time">{backupTime(entry.created)}</p>
                {entry.beforeRestore && <p className="backup-mark">Made automatically before a restore</p>}
                <code className="backup-id">{entry.id}</code>
              </div>
              <RestoreButton game={game} entry={entry} label="Restore" />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
