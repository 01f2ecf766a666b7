/** The sheets that settings open: moving the data folder, clearing cached downloads and removing a game. */
import { useState } from 'react';
import { useServices } from '../frame/services';
import type { OpArgs } from '../page/ops';
import { Sheet } from '../frame/Sheet';
import { selectedGameOf } from '../state/snapshot';
import { usePageState } from '../state/store';
import { deleteConfirmed } from './game-settings';

function destinationOf(data: unknown): string {
  const destination = (data as { destination?: unknown } | null)?.destination;
  return typeof destination === 'string' ? destination : '';
}

type SheetAction = { op: 'migrateStorage'; args: OpArgs<'migrateStorage'> } | { op: 'cleanCache'; args?: undefined };

/** The sheet's one action: runs the op and closes the sheet once it answered; a failure stays in the sheet. */
function RunAndClose({ label, action }: { label: string; action: SheetAction }) {
  const { controller, frame } = useServices();
  const run = () => (action.op === 'cleanCache' ? controller.runOp(action.op) : controller.runOp(action.op, action.args));
  return (
    <button
      type="button"
      className="primary"
      data-autofocus=""
      onClick={async () => {
        if ((await run()) !== undefined) frame.closeSheet();
      }}
    >
      {label}
    </button>
  );
}

export function MigrateSheet() {
  const { store } = useServices();
  const destination = usePageState(store, (state) => destinationOf(state.sheetData));
  return (
    <Sheet
      label="Move your storage."
      title="Move your storage."
      actions={<RunAndClose label="Copy and verify" action={{ op: 'migrateStorage', args: { destination } }} />}
    >
      <p>A verified copy of all TOLM data will be made at:</p>
      <p className="path">{destination}</p>
      <p className="setting-note">
        The destination must be empty. The original stays intact. Restart TOLM when complete; do not change either copy until then.
      </p>
    </Sheet>
  );
}

export function CleanCacheSheet() {
  return (
    <Sheet label="Clear cached downloads?" title="Clear cached downloads?" actions={<RunAndClose label="Clear download cache" action={{ op: 'cleanCache' }} />}>
      <p>
        This removes downloaded import sources and runtime ZIP archives. Installed libraries, Java runtimes, worlds and resumable game
        downloads stay available. Pending import reviews must be repeated.
      </p>
    </Sheet>
  );
}

export function DeleteGameSheet() {
  const { store, controller, frame } = useServices();
  const game = usePageState(store, (state) => selectedGameOf(state.snapshot));
  const importBusy = usePageState(store, (state) => state.importBusy);
  const [typed, setTyped] = useState('');
  const [removing, setRemoving] = useState(false);
  if (!game) return <Sheet label="Remove this game?" title="Remove this game?" />;
  const { id, name } = game;
  const enabled = deleteConfirmed(typed, name) && !importBusy && !removing;
  const remove = async () => {
    setRemoving(true);
    const reply = await controller.runOp('deleteGame', { id, name });
    setRemoving(false);
    if (reply === undefined) return;
    setTyped('');
    frame.closeSheet();
  };
  return (
    <Sheet
      label="Remove this game?"
      title="Remove this game?"
      eyebrow="Your worlds are included"
      actions={
        <>
          <button type="button" onClick={() => frame.closeSheet()}>
            Cancel
          </button>
          <button type="button" className="danger" disabled={!enabled} onClick={() => void remove()}>
            Remove game
          </button>
        </>
      }
    >
      <p>
        {`This removes ${name} from your library, including its worlds, mods, and settings. The folder is retained in TOLM’s trash for manual recovery.`}
      </p>
      <label className="field">
        <span className="field-label">{`TYPE “${name}” TO CONFIRM`}</span>
        <input
          type="text"
          data-autofocus=""
          value={typed}
          autoComplete="off"
          onChange={(event) => setTyped(event.currentTarget.value)}
        />
      </label>
    </Sheet>
  );
}
