/**
 * The skin studio: a look previewed in 3-D, built from a PNG file, a player
 * name or texture address, the account's wardrobe or a built-in look; saved
 * as the local look and, for a Microsoft account, applied to the account.
 * Loaded on demand as a chunk of its own.
 */
import { useCallback, useEffect, useReducer, useRef } from 'react';
import { isMicrosoft } from '../accounts/account-view';
import { Segmented, type Option } from '../frame/controls';
import { InlineError } from '../frame/InlineError';
import { useServices } from '../frame/services';
import { Sheet } from '../frame/Sheet';
import type { OpCallArgs, OpName, OpReply } from '../page/ops';
import { useLatestRequest } from '../state/latest-request';
import { selectedAccountOf } from '../state/snapshot';
import { usePageState } from '../state/store';
import {
  BUILT_IN_LOOKS,
  capeApplyArgs,
  capeImage,
  capeOptions,
  fileNameOf,
  isDirty,
  lookFromReply,
  lookFromStudio,
  readWardrobe,
  skinPayload,
  stateBadge,
  type CapeChoice,
  type Variant,
} from './skin-model';
import { INITIAL_STUDIO, studioReducer, type StudioShown } from './studio-model';
import { StudioViewer, type Facing, type ViewerMotion, type ViewerSettings } from './StudioViewer';
import { Thumbnail } from './Thumbnail';
import { asDataUrl } from './viewer-support';
import './skins.css';

const ARM_STYLES: ReadonlyArray<Option<Variant>> = [
  { value: 'classic', label: 'Classic (4 px)' },
  { value: 'slim', label: 'Slim (3 px)' },
];

export const CAPE_FOOTNOTE = 'The original TOLM cape is a studio preview. In Minecraft, you can equip only capes your Microsoft account owns.';

/** A dropped PNG path, numbered so the same path dropped again counts again. */
export interface SkinDrop {
  path: string;
  serial: number;
}

export default function SkinStudio({ drop }: { drop: SkinDrop | null }) {
  const { store, controller, platform, frame } = useServices();
  const account = usePageState(store, (state) => selectedAccountOf(state.snapshot));
  const frameSheetOpen = usePageState(store, (state) => state.sheet !== '');
  const [state, dispatch] = useReducer(studioReducer, INITIAL_STUDIO);
  const { look, baseline, cape, owned, applied, busy, status, confirm, search, viewer } = state;
  const show = (change: StudioShown) => dispatch({ type: 'show', change });
  const busyRef = useRef(false);
  const requests = useLatestRequest();

  /**
   * Runs one op under a busy label; a failure becomes the page's error
   * message, which the studio shows inline, and answers undefined.
   */
  const run = useCallback(
    async <K extends OpName>(label: string, op: K, ...args: OpCallArgs<K>): Promise<OpReply<K> | undefined> => {
      if (busyRef.current) return undefined;
      busyRef.current = true;
      dispatch({ type: 'show', change: { busy: label } });
      try {
        return await controller.callOp(op, ...args);
      } catch (failure) {
        controller.reportError(failure);
        return undefined;
      } finally {
        busyRef.current = false;
        dispatch({ type: 'show', change: { busy: null } });
      }
    },
    [controller],
  );

  useEffect(() => {
    const live = requests.begin();
    controller.callOp('skinStudio').then(
      (reply) => {
        // The saved look, unless the player chose one meanwhile (a drop that came with the page).
        const opened = live() ? lookFromStudio(reply) : null;
        if (opened) dispatch({ type: 'opened', ...opened });
      },
      (failure: unknown) => live() && controller.reportError(failure),
    );
  }, [controller, requests]);

  const accountId = account?.id ?? null;
  const firstAccount = useRef(true);
  useEffect(() => {
    if (firstAccount.current) {
      firstAccount.current = false;
      return;
    }
    dispatch({ type: 'accountChanged' });
  }, [accountId]);

  const importPath = useCallback(
    async (path: string) => {
      const reply = await run('Opening skin', 'skinImport', { path });
      const next = lookFromReply(reply, fileNameOf(path));
      if (next) dispatch({ type: 'look', look: next, status: `Previewing ${next.name || 'your skin'}. Nothing is saved yet.` });
    },
    [run],
  );

  useEffect(() => {
    if (drop) void importPath(drop.path);
  }, [drop, importPath]);

  const choose = async () => {
    let path: string | null;
    try {
      path = await platform.dialog.open({ filters: [{ name: 'PNG image', extensions: ['png'] }] });
    } catch (failure) {
      controller.reportError(failure);
      return;
    }
    if (path) await importPath(path);
  };

  const searchSkin = async () => {
    const input = search.trim();
    const reply = await run('Searching skin', 'skinOnline', { input });
    const next = lookFromReply(reply, input);
    if (!next) return;
    dispatch({ type: 'look', look: next, status: `Previewing ${input}'s skin. Nothing is saved yet.` });
    show({ search: '' });
  };

  /** The look as `skinSave` and `skinApply` take it; null after a failure, which was reported. */
  const payload = async () => {
    try {
      return skinPayload(await asDataUrl(look.skin), look.variant, cape);
    } catch (failure) {
      controller.reportError(failure);
      return null;
    }
  };

  const save = async () => {
    const args = await payload();
    if (!args) return;
    const saved = look;
    if ((await run('Saving look', 'skinSave', args)) !== undefined) dispatch({ type: 'saved', look: saved });
  };

  const loadWardrobe = async () => {
    const reply = await run('Loading wardrobe', 'skinWardrobe');
    if (reply !== undefined) dispatch({ type: 'wardrobe', wardrobe: readWardrobe(reply), name: account?.name ?? '' });
  };

  const confirmChange = async () => {
    const kind = confirm;
    let reply: unknown;
    if (kind === 'skin') {
      const args = await payload();
      if (!args) return;
      reply = await run('Updating Minecraft', 'skinApply', args);
      if (reply !== undefined) dispatch({ type: 'skinApplied', skin: look.skin });
    } else {
      reply = await run('Updating Minecraft', 'capeApply', capeApplyArgs(cape));
    }
    if (reply !== undefined) dispatch({ type: 'updated' });
  };

  const dirty = isDirty(look, baseline);
  const disabled = busy !== null;
  const microsoft = isMicrosoft(account);
  const setView = (change: Partial<Pick<ViewerSettings, 'animate' | 'turn' | 'motion'>>) => dispatch({ type: 'view', change });
  const face = (facing: Facing) => dispatch({ type: 'face', facing });

  return (
    <div className="page skin-studio">
      <header className="page-header">
        <p className="eyebrow">Skin studio</p>
        <h1>Skins</h1>
      </header>
      {/* Skins has no banner: a failure shows here, or in the sheet that is open. */}
      {!confirm && !frameSheetOpen && <InlineError where="page" />}
      <div className="studio-layout">
        <section className="panel studio-preview" aria-label="Preview">
          <span className="badge studio-badge">{stateBadge(applied === look.skin, dirty)}</span>
          <StudioViewer skin={look.skin} variant={look.variant} cape={capeImage(cape, owned)} settings={viewer} />
          <div className="button-row studio-view-controls">
            <button type="button" aria-pressed={viewer.animate} onClick={() => setView({ animate: !viewer.animate })}>
              Animation
            </button>
            <button type="button" aria-pressed={viewer.turn} onClick={() => setView({ turn: !viewer.turn })}>
              Turn
            </button>
            {(['idle', 'walk', 'wave'] as ViewerMotion[]).map((motion) => (
              <button key={motion} type="button" aria-pressed={viewer.motion === motion} onClick={() => setView({ motion })}>
                {motion === 'idle' ? 'Idle' : motion === 'walk' ? 'Walk' : 'Wave'}
              </button>
            ))}
            <button type="button" aria-pressed={viewer.facing === 'front'} onClick={() => face('front')}>
              Front
            </button>
            <button type="button" aria-pressed={viewer.facing === 'back'} onClick={() => face('back')}>
              Back
            </button>
            <button type="button" onClick={() => dispatch({ type: 'resetView' })}>
              Reset view
            </button>
          </div>
          <p className="studio-status" role="status">
            {busy !== null ? `${busy}…` : status}
          </p>
        </section>

        <div className="studio-side">
          <section className="panel" aria-label="Skin">
            <h2 className="panel-title">{look.name}</h2>
            <div className="button-row">
              <button type="button" className="primary" disabled={disabled} onClick={() => void choose()}>
                Choose PNG file…
              </button>
            </div>
            <form
              className="studio-search"
              onSubmit={(event) => {
                event.preventDefault();
                void searchSkin();
              }}
            >
              <label>
                <span>Or search by Minecraft username to preview another player's skin:</span>
                <input
                  value={search}
                  placeholder="Username or skin URL…"
                  required
                  minLength={3}
                  maxLength={200}
                  onChange={(event) => show({ search: event.target.value })}
                />
              </label>
              <button type="submit" disabled={disabled}>
                Search
              </button>
            </form>
            <h3>Recent skins</h3>
            <div className="studio-strip">
              {BUILT_IN_LOOKS.map((item) => (
                <button
                  key={item.id}
                  type="button"
                  className="studio-strip-item"
                  aria-pressed={look.skin === item.skin}
                  disabled={disabled}
                  onClick={() => dispatch({ type: 'look', look: { skin: item.skin, variant: item.variant, name: item.name } })}
                >
                  <Thumbnail image={item.skin} variant={item.variant} />
                  <span>{item.name}</span>
                </button>
              ))}
            </div>
            <fieldset className="studio-choice" disabled={disabled}>
              <legend>Arm style</legend>
              <Segmented<Variant>
                name="Arm style"
                options={ARM_STYLES}
                value={look.variant}
                onChange={(variant) => dispatch({ type: 'variant', variant })}
              />
            </fieldset>
          </section>

          <section className="panel" aria-label="Cape">
            <fieldset className="studio-choice" disabled={disabled}>
              <legend>Cape</legend>
              <Segmented<CapeChoice>
                name="Cape"
                layout="list"
                options={capeOptions(owned)}
                value={cape}
                onChange={(choice) => show({ cape: choice })}
              />
            </fieldset>
            <p className="setting-note">{CAPE_FOOTNOTE}</p>
          </section>

          <section className="panel" aria-label="Save and apply">
            <div className="button-row">
              <button type="button" className="primary" disabled={disabled || !dirty} onClick={() => void save()}>
                Save look
              </button>
              <button type="button" disabled={disabled || !dirty} onClick={() => dispatch({ type: 'reset' })}>
                Reset
              </button>
            </div>
            {microsoft ? (
              <div className="button-row">
                <button type="button" disabled={disabled} onClick={() => void loadWardrobe()}>
                  Load my wardrobe
                </button>
                <button type="button" disabled={disabled || cape === 'tolm'} onClick={() => show({ confirm: 'cape' })}>
                  Apply owned cape
                </button>
                <button type="button" disabled={disabled} onClick={() => show({ confirm: 'skin' })}>
                  Apply to Minecraft
                </button>
              </div>
            ) : (
              <div className="studio-note" role="note">
                <h3>
                  {account ? 'Offline profile' : 'No account selected'} <span className="badge">Preview</span>
                </h3>
                <p>
                  Save a local look for supported offline games. Other players may not see this appearance. Official
                  uploads require a verified Microsoft Minecraft account.
                </p>
                <button type="button" onClick={() => frame.openSheet('accounts')}>
                  Accounts
                </button>
              </div>
            )}
          </section>
        </div>
      </div>
      {confirm && (
        <ConfirmChange
          kind={confirm}
          name={account?.name ?? ''}
          busy={disabled}
          onConfirm={() => void confirmChange()}
          onCancel={() => show({ confirm: null })}
        />
      )}
    </div>
  );
}

function ConfirmChange({
  kind,
  name,
  busy,
  onConfirm,
  onCancel,
}: {
  kind: 'skin' | 'cape';
  name: string;
  busy: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const title = kind === 'skin' ? 'Wear this skin?' : 'Change your official cape?';
  return (
    <Sheet
      label={title}
      title={title}
      eyebrow="Minecraft account"
      onClose={onCancel}
      actions={
        <>
          <button type="button" className="primary" data-autofocus disabled={busy} onClick={onConfirm}>
            Confirm change
          </button>
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
        </>
      }
    >
      <p>
        This changes the official appearance of <strong>{name}</strong>.
      </p>
      <p>
        {kind === 'skin'
          ? 'The PNG will be uploaded to Minecraft Services. The preview cape is not uploaded.'
          : 'Only a cape owned by this account can be equipped.'}
      </p>
    </Sheet>
  );
}
