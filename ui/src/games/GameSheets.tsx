/** The game sheets the frame opens: the create-game sheet with what its caller preselected, and the Stop sheet. */
import { useServices } from '../frame/services';
import { Sheet } from '../frame/Sheet';
import { selectedGameOf } from '../state/snapshot';
import { usePageState } from '../state/store';
import { CreateGameSheet } from './CreateGameSheet';

export interface CreateRequest {
  loader: 'fabric' | 'quilt' | null;
  version: string | null;
}

/** What the create sheet was opened with: {loader, version} from the Library's New-game card or the content browser. */
export function readCreateRequest(data: unknown): CreateRequest {
  const record = (typeof data === 'object' && data !== null ? data : {}) as { loader?: unknown; version?: unknown };
  return {
    loader: record.loader === 'fabric' || record.loader === 'quilt' ? record.loader : null,
    version: typeof record.version === 'string' && record.version !== '' ? record.version : null,
  };
}

export function CreateGameHost() {
  const { store, frame, controller } = useServices();
  const snapshot = usePageState(store, (state) => state.snapshot);
  const data = usePageState(store, (state) => state.sheetData);
  const { loader, version } = readCreateRequest(data);
  return (
    <CreateGameSheet
      key={`${loader ?? ''}|${version ?? ''}`}
      snapshot={snapshot}
      initialLoader={loader}
      initialVersion={version}
      onCreated={(game) => {
        frame.closeSheet();
        frame.navigate('home');
        void controller
          .refreshSnapshot()
          .catch((failure: unknown) => controller.reportError(failure))
          .then(() => controller.runOp('install', { id: game.id }));
      }}
      onImport={() => frame.openSheet('migrate-hub')}
      onReport={(target) => frame.openSheet('report', target)}
      onError={(message) => controller.reportError(message)}
    />
  );
}

export function StopSheet() {
  const { store, frame, controller } = useServices();
  const game = usePageState(store, (state) => selectedGameOf(state.snapshot));
  return (
    <Sheet
      label="Stop Minecraft?"
      title="Stop Minecraft?"
      eyebrow="Game is running"
      actions={
        <>
          <button type="button" data-autofocus="" onClick={() => frame.closeSheet()}>
            Keep playing
          </button>
          <button
            type="button"
            className="danger"
            disabled={!game}
            onClick={() => {
              frame.closeSheet();
              if (game) void controller.runOp('stop', { id: game.id });
            }}
          >
            Stop game
          </button>
        </>
      }
    >
      <p>Forcing the game to stop can lose unsaved progress. Save and quit from Minecraft when possible.</p>
    </Sheet>
  );
}
