/**
 * The project panel: head, actions, facts, links, the install plan, the
 * gallery, the versions and the long description. Its requests belong to the
 * open project; the panel is keyed by it, so replies for another project land
 * in an unmounted panel and are dropped.
 */
import { useEffect, useRef, useState } from 'react';
import { AlertTriangle, X } from 'lucide-react';
import { useOverlay } from '../frame/overlay';
import { useServices } from '../frame/services';
import { formatAge, formatCount, formatFileSize } from '../format';
import { Facts } from '../games/Facts';
import { useLatestRequest } from '../state/latest-request';
import { BodyText } from './BodyText';
import { InstallButton, type DiscoverContext } from './InstallButton';
import {
  PROVIDER_NAMES,
  factCategories,
  hitKey,
  loaderName,
  messageOf,
  recommendedVersion,
  type ContentVersion,
  type Plan,
  type ProjectPage,
  type SearchHit,
} from './model';

const VERSIONS_FIRST = 6;
const GALLERY_DOTS = 10;
const LINKS = [
  ['source', 'Source'],
  ['issues', 'Issues'],
  ['wiki', 'Wiki'],
  ['discord', 'Discord'],
] as const;

export function ProjectDrawer({ hit, context, onClose }: { hit: SearchHit; context: DiscoverContext; onClose(): void }) {
  const { controller } = useServices();
  const { game, kind, vanilla } = context;
  const [page, setPage] = useState<ProjectPage | null>(null);
  const [versions, setVersions] = useState<ContentVersion[]>([]);
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [allVersions, setAllVersions] = useState(false);
  const [image, setImage] = useState(0);
  const [plan, setPlan] = useState<Plan | null>(null);
  const [planError, setPlanError] = useState('');
  const opened = useLatestRequest();
  const planRequests = useLatestRequest();
  const panel = useRef<HTMLElement>(null);
  useOverlay(panel, onClose);
  const modpack = kind === 'modpack';
  const installed = context.installed.has(hitKey(hit));
  // The panel asks once for its project, and for its versions in the game it opened with.
  const [opening] = useState(() => ({
    project: { provider: hit.provider, id: hit.id, kind },
    versionsFor: modpack ? '' : game ? game.id : null,
  }));

  useEffect(() => {
    panel.current?.focus({ preventScroll: true });
    const ticket = opened.begin();
    const { project, versionsFor } = opening;
    controller.callOp('discoverProject', project).then(
      (reply) => ticket() && setPage(reply),
      (failure: unknown) => ticket() && controller.reportError(failure),
    );
    if (versionsFor !== null) {
      controller.callOp('discoverVersions', { ...project, gameId: versionsFor }).then(
        (reply) => ticket() && setVersions(Array.isArray(reply) ? reply : []),
        () => {},
      );
    }
  }, [controller, opened, opening]);

  const recommended = recommendedVersion(versions);
  const chosen = versions.find((item) => item.id === chosenId) ?? recommended;
  const versionId = chosen?.id ?? null;

  useEffect(() => {
    const ticket = planRequests.begin();
    setPlan(null);
    setPlanError('');
    if (modpack || !game || vanilla || !versionId || installed) return;
    controller.callOp('discoverPlan', { provider: hit.provider, kind, id: hit.id, gameId: game.id, versionId }).then(
      (reply) => ticket() && setPlan(reply),
      (failure: unknown) => ticket() && setPlanError(messageOf(failure)),
    );
  }, [controller, planRequests, hit.provider, hit.id, kind, modpack, game, vanilla, versionId, installed]);

  const busy = context.installState(hit) === 'busy';
  const blocked = chosen?.blocked === true;
  const gallery = page?.gallery ?? [];
  const current = gallery[image];
  const shownVersions = allVersions ? versions : versions.slice(0, VERSIONS_FIRST);
  const openLink = (url: string) => void controller.callOp('openLink', { kind: 'project', url }).catch((failure: unknown) => controller.reportError(failure));
  const versionsHeading = modpack ? 'Versions' : `Versions for ${game ? `${loaderName(game)} ${game.version}` : 'this game'}`;

  return (
    <div className="drawer-layer discover-drawer-layer">
      <div className="drawer-overlay" data-testid="discover-scrim" onClick={onClose} />
      <aside
        ref={panel}
        className="drawer discover-drawer"
        role="dialog"
        aria-modal="true"
        aria-label={hit.title}
        tabIndex={-1}
      >
        <button type="button" className="icon-button" aria-label="Close" title="Close" onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </button>
        <header className="discover-drawer-head">
          {hit.icon ? <img className="discover-icon" src={hit.icon} alt="" /> : <div className="discover-icon" aria-hidden="true" />}
          <h2>{hit.title}</h2>
          <p>
            {hit.author ? `by ${hit.author} · ` : ''}
            {`${formatCount(page?.downloads ?? hit.downloads)} downloads`}
            {page?.license ? ` · ${page.license}` : ''}
          </p>
        </header>
        <div className="discover-drawer-actions">
          {blocked && !modpack ? (
            <button type="button" className="discover-install" disabled>
              {' Install'}
            </button>
          ) : (
            <InstallButton
              hit={{ ...hit }}
              context={{ ...context, install: (target) => context.install(target, versionId ?? undefined) }}
              label={chosen && recommended && chosen.id !== recommended.id ? `${modpack ? ' Create game' : ' Install'} ${chosen.number}` : undefined}
            />
          )}
          {busy && (
            <button type="button" onClick={context.cancel}>
              {' Cancel'}
            </button>
          )}
          {hit.url && (
            <button type="button" onClick={() => openLink(hit.url ?? '')}>{`View on ${PROVIDER_NAMES[hit.provider]}`}</button>
          )}
        </div>
        {!modpack && game && !plan && !planError && !installed && (
          <p className="discover-note">{`Installs into ${game.name} (${loaderName(game)} ${game.version}) with any mods it requires.`}</p>
        )}
        <p>{page?.description ?? hit.description ?? ''}</p>
        <Facts
          className="discover-facts"
          rows={[
            ['License', page?.license ?? ''],
            ['Updated', formatAge(page?.updated ?? hit.updated)],
            ['Downloads', formatCount(page?.downloads ?? hit.downloads)],
            ['Categories', factCategories(page?.categories ?? hit.categories)],
          ]}
        />
        <div className="discover-links">
          {LINKS.map(([key, label]) => {
            const url = page?.links?.[key];
            return url ? (
              <button key={key} type="button" onClick={() => openLink(url)}>
                {label}
              </button>
            ) : null;
          })}
        </div>
        {/* The live region stays mounted so that a plan arriving later is announced. */}
        {!modpack && game && (
          <section className="discover-plan" aria-live="polite" aria-label="Install plan">
            {planError ? (
              <>
                <h3>Can't install this version</h3>
                <p>{planError}</p>
              </>
            ) : (
              plan && (
                <>
                  <h3>{`Will add to ${game.name}`}</h3>
                  <ul>
                    {plan.files.map((file, index) => (
                      <li key={index} className="discover-plan-file">
                        <strong>{file.title}</strong>
                        {file.dependency ? ' required' : ''} <code>{file.destination}</code>{' '}
                        <span className="discover-plan-size">{file.present ? 'Already there' : formatFileSize(file.size)}</span>
                      </li>
                    ))}
                  </ul>
                  <p>{`${formatFileSize(plan.total)} in total, into this game's own folder. Files are checked before anything is added; cancel any time and nothing changes.`}</p>
                  {plan.notes.map((note, index) => (
                    <p key={index} className="discover-plan-note">
                      <AlertTriangle size={14} aria-hidden="true" /> {note}
                    </p>
                  ))}
                </>
              )
            )}
          </section>
        )}
        {current && (
          <figure className="discover-gallery">
            <img src={current.url} alt={current.title ?? ''} loading="lazy" />
            {gallery.length > 1 && (
              <div className="discover-dots">
                {gallery.slice(0, GALLERY_DOTS).map((_item, index) => (
                  <button key={index} type="button" aria-label={`Image ${index + 1}`} aria-pressed={index === image} onClick={() => setImage(index)} />
                ))}
              </div>
            )}
          </figure>
        )}
        <section className="discover-versions">
          <h3>
            {versionsHeading} <span className="discover-badge discover-count">{versions.length}</span>
          </h3>
          <ul className="discover-version-list">
            {shownVersions.map((item) => (
              <li key={item.id}>
                <button type="button" disabled={item.blocked === true} aria-pressed={item.id === chosen?.id} onClick={() => setChosenId(item.id)}>
                  <span className="discover-version-number">{item.number}</span>
                  {item.id === recommended?.id && <span className="discover-badge">Recommended</span>}
                  {item.type !== 'release' && <span>{item.type}</span>}
                  <span>{item.loaders.join(', ')}</span>
                  <span>{formatAge(item.date)}</span>
                  {item.blocked && <span>CurseForge only</span>}
                </button>
              </li>
            ))}
          </ul>
          {versions.length > VERSIONS_FIRST && (
            <button type="button" onClick={() => setAllVersions((value) => !value)}>
              {allVersions ? 'Show fewer' : `Show all ${versions.length} versions`}
            </button>
          )}
        </section>
        {page ? <BodyText body={page.body} /> : <div className="discover-body discover-placeholder" />}
      </aside>
    </div>
  );
}
