/**
 * The import sheet: choose the target game, then a file, a game data folder
 * or a Modrinth link to review for it. Nothing reaches a game from here; every
 * way out is a review.
 */
import { useState } from 'react';
import { Upload } from 'lucide-react';
import { Dropdown } from '../frame/controls';
import { useServices } from '../frame/services';
import { Sheet } from '../frame/Sheet';
import { selectedGameOf } from '../state/snapshot';
import { usePageState } from '../state/store';
import { chooseImportSource } from './file-chooser';
import './imports.css';

export const MODRINTH_PLACEHOLDER = 'https://modrinth.com/mod/sodium';
const NO_TARGET = [{ value: '', label: 'Create a game first' }];

export function ImportSheet() {
  const services = useServices();
  const { store, controller, frame } = services;
  const games = usePageState(store, (state) => state.snapshot.data.games);
  const game = usePageState(store, (state) => selectedGameOf(state.snapshot));
  const inspecting = usePageState(store, (state) => state.importBusy);
  // A caller may open the sheet with a link to review (a crash finding's Modrinth page).
  const [link, setLink] = useState(() => {
    const given = (store.get().sheetData as { link?: unknown } | null)?.link;
    return typeof given === 'string' ? given : '';
  });

  return (
    <Sheet label="Install" title="Install" eyebrow="Smart drop" size="full">
      <p className="page-lead">Mods, packs, and worlds. We’ll inspect the content and show you exactly what changes.</p>
      <div className="import-columns">
        <section className="import-column" aria-label="Destination">
          <div className="field">
            <span className="field-label" aria-hidden="true">
              Target game
            </span>
            <Dropdown
              label="Target game"
              options={games.length === 0 ? NO_TARGET : games.map((item) => ({ value: item.id, label: `${item.name} · ${item.version}` }))}
              value={game?.id ?? ''}
              disabled={games.length === 0}
              onChange={(id) => {
                if (id !== '' && id !== game?.id) void controller.runOp('selectGame', { id });
              }}
            />
          </div>
          <p className="notice">A backup is created before content changes. Every import is reviewed before it reaches your game.</p>
          <button type="button" className="link-button" onClick={() => frame.openSheet('install')}>
            Create a matching game
          </button>
        </section>

        <section className="import-column" aria-label="Source">
          <button type="button" className="drop-zone" disabled={inspecting} onClick={() => void chooseImportSource(services, false)}>
            <Upload size={28} aria-hidden="true" />
            <span className="drop-zone-title">{inspecting ? 'Inspecting content…' : 'Choose a mod, pack, or world'}</span>
            <span className="drop-zone-note">Fabric .jar · .zip · Modrinth .mrpack</span>
          </button>
          <div className="button-row">
            <button type="button" className="link-button" disabled={inspecting} onClick={() => frame.openSheet('migrate-hub')}>
              Prism, MultiMC or CurseForge
            </button>
            <button type="button" className="link-button" disabled={!game || inspecting} onClick={() => void chooseImportSource(services, true)}>
              Copy from a .Minecraft folder
            </button>
          </div>

          <label className="field">
            <span className="field-label">Or paste a Modrinth link</span>
            <input type="url" value={link} placeholder={MODRINTH_PLACEHOLDER} onChange={(event) => setLink(event.currentTarget.value)} />
          </label>
          <div className="button-row">
            <button type="button" className="primary" disabled={link.trim() === '' || !game || inspecting} onClick={() => void frame.inspectLink(link.trim())}>
              Inspect link
            </button>
          </div>
          <p className="setting-note">Links download into a review cache. Nothing changes in your game until you confirm.</p>
        </section>
      </div>
    </Sheet>
  );
}
