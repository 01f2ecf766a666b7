/**
 * The create-game sheet: choose a version, a game type with its loader build,
 * a name and the memory; review the install plan; create the game. The sheet
 * only asks the native side for the catalog and the plan, and creates the
 * game; what happens once the game exists is the caller's `onCreated`.
 */
import { useCallback, useEffect, useReducer } from 'react';
import { Card, Dropdown, Segmented, Slider, Switch } from '../frame/controls';
import { moveChoice, moveListFocus } from '../frame/focus';
import { useServices } from '../frame/services';
import { Sheet } from '../frame/Sheet';
import { formatBytes } from '../format';
import { PLATFORM_TEXTS } from '../platform/texts';
import { useLatestRequest } from '../state/latest-request';
import type { Game, Snapshot } from '../state/snapshot';
import {
  buildLabel,
  initialChoice,
  lacksSpace,
  loaderFootnote,
  memoryRange,
  nameToCreate,
  preferredBuild,
  readCatalog,
  readLoaderBuilds,
  readPlan,
  reviewLoader,
  TYPE_WORDS,
  versionGroups,
  versionRange,
  visibleRows,
  type GameType,
  type LoaderBuild,
  type VersionFilter,
  type VersionRow,
} from './create-game';
import {
  chosenLoader,
  createGameReducer,
  initialCreateGame,
  shownName,
  typeBuilds,
  typeCards,
  type CreateGameShown,
  type LoaderKind,
  type PerLoader,
} from './create-game-model';
import { Facts } from './Facts';
import { formatMemory, guessJavaMajor, versionTypeLabel } from './format-game';
import { memoryMaxLabel } from '../settings/game-settings';
import './games.css';

export interface ReportTarget {
  version: string;
  loader: string | null;
  memory: number;
}

export interface CreateGameSheetProps {
  snapshot: Snapshot;
  initialLoader?: 'fabric' | 'quilt' | null;
  initialVersion?: string | null;
  /** The game exists; the sheet has nothing more to do. */
  onCreated(game: Game): void;
  onImport(): void;
  onReport(target: ReportTarget): void;
  /** A failure for the page's banner. */
  onError(message: string): void;
}

const FILTERS: ReadonlyArray<{ value: VersionFilter; label: string }> = [
  { value: 'all', label: 'All' },
  { value: 'release', label: 'Releases' },
  { value: 'snapshot', label: 'Snapshots' },
  { value: 'fabric', label: 'Fabric' },
  { value: 'quilt', label: 'Quilt' },
];

const TYPE_NOTES: Record<GameType, string> = {
  vanilla: 'The game as Mojang ships it',
  fabric: 'Mods, shaders and performance',
  quilt: 'Runs Quilt and most Fabric mods',
};

const STEPS = ['Choose', 'Review', 'Install'];
const TITLES = ['Create a game', 'Review before installing', 'Installing'];

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));


/**
 * A row's loader mark. The catalog may be older than the moment: when the
 * chosen version's build list could not be read (offline, say), the row says
 * so as its card does instead of promising a loader it cannot offer now.
 */
function LoaderMark({ loader, failed }: { loader: LoaderKind; failed: boolean }) {
  return <span className={`mark mark-${loader}`}>{`${TYPE_WORDS[loader]} ${failed ? "couldn't check" : 'available'}`}</span>;
}

function VersionList({
  rows,
  loading,
  chosen,
  showSnapshots,
  filter,
  search,
  unchecked,
  onChoose,
}: {
  rows: readonly VersionRow[];
  loading: boolean;
  chosen: string;
  showSnapshots: boolean;
  filter: VersionFilter;
  search: string;
  /** The loaders whose build list for the chosen version could not be read. */
  unchecked: PerLoader<boolean>;
  onChoose(id: string): void;
}) {
  if (loading) return <p className="version-loading">Connecting to the official catalog…</p>;
  const view = { showSnapshots, filter, search };
  const groups = versionGroups(visibleRows(rows, view), view);
  const flat = groups.flatMap((group) => group.rows);
  if (flat.length === 0) {
    const text = search.trim();
    return (
      <p className="version-loading" role="status">
        {text ? `No Minecraft version matches “${text}”.` : 'No Minecraft version matches this filter.'}
      </p>
    );
  }
  // One row takes Tab: the chosen one where it first appears, else the first row.
  const tabStop = flat.some((row) => row.id === chosen) ? chosen : (flat[0]?.id ?? '');
  let tabTaken = false;
  return (
    <div className="version-list" role="listbox" aria-label="Minecraft versions" onKeyDown={(event) => moveListFocus(event, '[role="option"]')}>
      {groups.map((group) => (
        <div key={group.label} role="group" aria-label={group.label} className="version-group">
          <p className="version-group-label" aria-hidden="true">
            {group.label}
          </p>
          {group.rows.map((row) => {
            const stop = !tabTaken && row.id === tabStop;
            if (stop) tabTaken = true;
            return (
              <div
                key={`${group.label}:${row.id}`}
                role="option"
                aria-selected={row.id === chosen}
                tabIndex={stop ? 0 : -1}
                className="version-row"
                data-version={row.id}
                onFocus={() => onChoose(row.id)}
                onClick={() => onChoose(row.id)}
              >
                <span className="version-id">{row.id}</span>
                <span className="version-marks">
                  <span className="mark">Vanilla</span>
                  {row.fabric && <LoaderMark loader="fabric" failed={row.id === chosen && unchecked.fabric} />}
                  {row.quilt && <LoaderMark loader="quilt" failed={row.id === chosen && unchecked.quilt} />}
                </span>
                <span className="version-type">{versionTypeLabel(row.type)}</span>
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}

export function CreateGameSheet({ snapshot, initialLoader = null, initialVersion = null, onCreated, onImport, onReport, onError }: CreateGameSheetProps) {
  const { controller } = useServices();
  const range = memoryRange(snapshot.ramMB);
  const [state, dispatch] = useReducer(createGameReducer, null, () =>
    initialCreateGame(initialLoader ?? 'vanilla', range.recommended, snapshot.data.preferences.snapshots),
  );
  const { rows, version, search, filter, unchecked, type, build, memory, plan, busy, loading, showSnapshots, step, error } = state;
  const show = (change: CreateGameShown) => dispatch({ type: 'show', change });
  const loaderRequests = useLatestRequest();

  const builds = typeBuilds(state);
  const loader = chosenLoader(state);
  const name = shownName(state);
  const java = guessJavaMajor(version);
  const chosenRow = rows.find((row) => row.id === version);

  const loadVersions = useCallback(() => {
    dispatch({ type: 'catalogAsked' });
    controller.callOp('versions').then(
      (reply) => {
        const catalog = readCatalog(reply);
        dispatch({ type: 'catalog', rows: catalog.rows, version: initialChoice(catalog, initialVersion) });
      },
      (failure: unknown) => dispatch({ type: 'catalogFailed', message: messageOf(failure) }),
    );
  }, [controller, initialVersion]);

  useEffect(loadVersions, [loadVersions]);

  // Each change of the version asks for both loader lists; answers for a version no longer chosen are dropped.
  useEffect(() => {
    const current = loaderRequests.begin();
    if (!version) return;
    for (const kind of ['fabric', 'quilt'] as const) {
      const arrive = (list: LoaderBuild[], failed: boolean) => current() && dispatch({ type: 'builds', loader: kind, builds: list, failed });
      controller.callOp(kind, { version }).then(
        (reply) => arrive(readLoaderBuilds(reply), false),
        () => arrive([], true),
      );
    }
  }, [controller, loaderRequests, version]);

  // The game type cards, and those a player can choose (a loader without builds for the version is not offered).
  const cards = typeCards(state);
  const offeredTypes = cards.filter((card) => !card.unavailable);
  const typeAt = offeredTypes.findIndex((card) => card.value === type);
  const chooseType = (value: GameType) => dispatch({ type: 'gameType', value });

  const review = async () => {
    dispatch({ type: 'reviewAsked' });
    try {
      dispatch({ type: 'reviewed', plan: readPlan(await controller.callOp('plan', { version, loader })) });
    } catch (failure) {
      dispatch({ type: 'reviewFailed', message: messageOf(failure) });
    }
  };

  const install = async () => {
    dispatch({ type: 'creating' });
    try {
      const game = await controller.callOp('createGame', { name: nameToCreate(name, version), version, loader, memory });
      onCreated(game);
    } catch (failure) {
      onError(messageOf(failure));
      dispatch({ type: 'createFailed' });
    }
  };

  const failure = error && (
    <div className="sheet-failure" role="alert">
      <p className="sheet-failure-message">{error}</p>
      <div className="button-row">
        <button type="button" onClick={loadVersions}>
          Retry
        </button>
        <button
          type="button"
          onClick={() => {
            onError(error);
            onReport({ version, loader, memory });
          }}
        >
          Report this
        </button>
      </div>
    </div>
  );

  return (
    <Sheet label={TITLES[step] ?? ''} title={TITLES[step]} eyebrow="New game" size="full">
      <div className="create-game">
        <ol className="stepper" aria-label={`Step ${step + 1} of 3`}>
          {STEPS.map((label, index) => (
            <li key={label} className="stepper-step" aria-current={index === step ? 'step' : undefined}>
              <span className="stepper-number">{index + 1}</span> {label}
            </li>
          ))}
        </ol>
        <div className="stepper-bar" aria-hidden="true">
          <span className="stepper-fill" style={{ width: `${((step + 1) / 3) * 100}%` }} />
        </div>
        {failure}

        {step === 0 && (
          <div className="create-choose">
            <p className="page-lead">A separate home for every version, mod list, and adventure. Official files only.</p>
            <label className="field">
              <span className="field-label">Game name</span>
              <input
                type="text"
                maxLength={64}
                placeholder="e.g. Vanilla 1.21.4"
                value={name}
                onChange={(event) => dispatch({ type: 'name', name: event.currentTarget.value })}
              />
            </label>

            <div className="create-columns">
              <section className="create-versions" aria-label="Minecraft version">
                <div className="version-head">
                  <h3 className="field-label">{versionRange(rows)}</h3>
                  <span className="switch-label">
                    <Switch label="Snapshots" checked={showSnapshots} onChange={(on) => show({ showSnapshots: on })} />
                    <span aria-hidden="true">Snapshots</span>
                  </span>
                </div>
                <Segmented
                  name="Version filter"
                  options={FILTERS}
                  value={filter}
                  onChange={(value) => dispatch({ type: 'filter', filter: value })}
                />
                <input
                  type="search"
                  data-autofocus=""
                  aria-label="Search version"
                  placeholder="Search version (e.g. 1.8.9, 1.20.1, legacy, fabric)"
                  value={search}
                  onChange={(event) => show({ search: event.currentTarget.value })}
                />
                <VersionList
                  rows={rows}
                  loading={loading}
                  chosen={version}
                  showSnapshots={showSnapshots}
                  filter={filter}
                  search={search}
                  unchecked={unchecked}
                  onChoose={(id) => dispatch({ type: 'choose', version: id })}
                />
              </section>

              <Card className="create-summary">
                <p className="summary-version">
                  <strong>{version || '26.3'}</strong> <span className="chip">{chosenRow?.type === 'snapshot' ? 'Snapshot' : 'Release'}</span>
                </p>
                <div className="field">
                  <span className="field-label">Game type</span>
                  <div
                    className="type-cards"
                    role="radiogroup"
                    aria-label="Game type"
                    onKeyDown={(event) =>
                      moveChoice(event, '.type-card:not(:disabled)', Math.max(typeAt, 0), (index) => {
                        const next = offeredTypes[index];
                        if (next) chooseType(next.value);
                      })
                    }
                  >
                    {cards.map(({ value, unavailable, failed }) => (
                      <button
                        key={value}
                        type="button"
                        role="radio"
                        aria-checked={type === value}
                        disabled={unavailable}
                        // One Tab stop for the group: the chosen card, else the first one offered.
                        tabIndex={value === (typeAt >= 0 ? type : offeredTypes[0]?.value) ? 0 : -1}
                        className="type-card"
                        onClick={() => chooseType(value)}
                      >
                        <span className="type-card-title">{TYPE_WORDS[value]}</span>
                        <span className="type-card-note">{failed ? `Couldn't check for ${version}` : unavailable ? `Not available for ${version}` : TYPE_NOTES[value]}</span>
                      </button>
                    ))}
                  </div>
                </div>
                {type !== 'vanilla' && builds.length > 0 && (
                  <div className="field">
                    <span className="field-label">{`${TYPE_WORDS[type]} loader build`}</span>
                    <Dropdown
                      label={`${TYPE_WORDS[type]} loader build`}
                      options={builds.map((item) => ({ value: item.version, label: buildLabel(item) }))}
                      value={build || preferredBuild(builds)}
                      onChange={(value) => show({ build: value })}
                    />
                  </div>
                )}
                <p className="setting-note">{loaderFootnote(type, build)}</p>

                <div className="field">
                  <span className="field-label">{`Memory · ${formatMemory(memory)}`}</span>
                  <Slider
                    label="Memory"
                    min={range.min}
                    max={range.max}
                    step={512}
                    value={memory}
                    recommended={range.recommended}
                    ends={[formatMemory(range.min), memoryMaxLabel(snapshot.ramMB)]}
                    onChange={(value) => show({ memory: value })}
                  />
                  {memory > range.recommended && <p className="warning">{PLATFORM_TEXTS.memoryWarning}</p>}
                </div>

                <Facts
                  rows={[
                    ['Managed Java', java === null ? 'Chosen at review' : `Java ${java}`],
                    ['Download', 'about 450 MB'],
                    ['Disk space', 'about 1.2 GB'],
                  ]}
                />
              </Card>
            </div>

            <div className="button-row create-actions">
              <button type="button" onClick={onImport}>
                Import from another launcher
              </button>
              <button type="button" className="primary" disabled={!version || name.trim() === '' || busy} onClick={() => void review()}>
                {busy ? 'Checking official files…' : 'Review install'}
              </button>
            </div>
            <p className="setting-note">Only official metadata is fetched for review. Game files download after you press Install.</p>
          </div>
        )}

        {step === 1 && plan && (
          <div className="create-review">
            <p className="review-name">
              <strong>{name}</strong> <span className="chip">READY FOR REVIEW</span>
            </p>
            <p className="review-version">{`${version} · ${reviewLoader(loader)}`}</p>
            <Facts
              className="review-facts"
              rows={[
                ['Download estimate', formatBytes(plan.bytes)],
                ['Working space needed', formatBytes(plan.disk)],
                ['Available storage', formatBytes(plan.free)],
                ['Managed Java Runtime', `Eclipse Temurin ${plan.java} · x64`],
                ['Memory heap (-Xms = -Xmx)', `${formatMemory(memory)} fixed`],
                ['Files to verify', plan.files.toLocaleString()],
              ]}
            />
            <p className="notice">Official game files. Verified checksums. Your other games and worlds stay isolated.</p>
            {lacksSpace(plan) && <p className="warning">Not enough free space. Free up storage before installing.</p>}
            <div className="button-row create-actions">
              <button type="button" onClick={() => dispatch({ type: 'back' })}>
                Back to configuration
              </button>
              <button type="button" className="primary" disabled={busy || lacksSpace(plan)} onClick={() => void install()}>
                {busy ? 'Creating…' : 'Install now'}
              </button>
            </div>
          </div>
        )}

        {step === 2 && (
          <div className="create-installing">
            <p className="installing-title">Setting up your game…</p>
            <p>Allocating space, configuring managed runtime, and preparing sandbox.</p>
            <p className="setting-note">You can keep using TOLM while the download finishes.</p>
          </div>
        )}
      </div>
    </Sheet>
  );
}
