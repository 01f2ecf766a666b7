/**
 * Discover's results: the result cards, and the list of one source or the two sources side by
 * side, with the empty, failed and loading states in place of cards.
 */
import { Clock, Download, Heart, type LucideIcon } from 'lucide-react';
import { formatAge, formatCount } from '../format';
import { InstallButton, type DiscoverContext } from './InstallButton';
import { PROVIDER_NAMES, cardCategories, hitKey, resultsText, type Provider, type SearchHit } from './model';
import type { ProviderResults } from './use-discover-search';

const TWO_SOURCE_FIRST = 6;

/** One of a card's figures: its icon and the number as shown, named in full for a pointer's tooltip and screen readers. */
function Figure({ icon: Icon, value, label }: { icon: LucideIcon; value: string; label: string }) {
  if (value === '') return null;
  return (
    <span className="discover-figure" title={label}>
      <Icon size={13} aria-hidden="true" />
      <span aria-hidden="true">{value}</span>
      <span className="visually-hidden">{label}</span>
    </span>
  );
}

function ResultCard({ hit, context, onOpen }: { hit: SearchHit; context: DiscoverContext; onOpen(): void }) {
  const busy = context.installState(hit) === 'busy';
  const downloads = formatCount(hit.downloads);
  const follows = formatCount(hit.follows);
  const age = formatAge(hit.updated);
  return (
    <article className="discover-card" onClick={onOpen}>
      {hit.icon ? <img className="discover-icon" src={hit.icon} alt="" loading="lazy" /> : <div className="discover-icon" aria-hidden="true" />}
      <div className="discover-card-text">
        <button
          type="button"
          className="discover-card-title"
          aria-label={`${hit.title}, details`}
          onClick={(event) => {
            event.stopPropagation();
            onOpen();
          }}
        >
          {hit.title}
        </button>
        <p className="discover-card-author">
          {hit.author ?? ''} <span className="discover-badge">{PROVIDER_NAMES[hit.provider]}</span>
        </p>
        <p className="discover-card-description">{hit.description ?? ''}</p>
        <p className="discover-card-facts">
          <Figure icon={Download} value={downloads} label={`${downloads} downloads`} />
          <Figure icon={Heart} value={follows} label={`${follows} follows`} />
          <Figure icon={Clock} value={age} label={`Updated ${age}`} />
          {cardCategories(hit.categories).map((name) => (
            <span key={name} className="discover-chip">
              {name}
            </span>
          ))}
        </p>
      </div>
      <div className="discover-card-actions">
        <InstallButton hit={hit} context={context} />
        {busy && context.kind !== 'modpack' && (
          <button
            type="button"
            aria-label={`Cancel installing ${hit.title}`}
            onClick={(event) => {
              event.stopPropagation();
              context.cancel();
            }}
          >
            Cancel
          </button>
        )}
      </div>
    </article>
  );
}

interface ResultsProps {
  context: DiscoverContext;
  /** Whether CurseForge is connected; null while that is not known. */
  curseforge: boolean | null;
  sources: Provider[];
  results: Record<Provider, ProviderResults>;
  expanded: Record<Provider, boolean>;
  visible(hits: SearchHit[]): SearchHit[];
  onOpen(hit: SearchHit): void;
  onMore(provider: Provider): void;
  onExpand(provider: Provider): void;
  onRetry(): void;
  onIntegrations(): void;
  onClear(): void;
  filtered: boolean;
  onCreate(version?: string): void;
  onResourcePacks(): void;
  hasGames: boolean;
}

export function Results(props: ResultsProps) {
  const { context, sources, results, visible, onOpen } = props;
  const { game, kind } = context;
  if (!props.hasGames && kind !== 'modpack') {
    return (
      <div className="discover-empty">
        <h2>Create a game to install into.</h2>
        <p>Mods need a Fabric or Quilt game. Resource packs work in any game.</p>
        <button type="button" onClick={() => props.onCreate()}>
          {' New Fabric game'}
        </button>
      </div>
    );
  }
  if (context.vanilla && game) {
    return (
      <div className="discover-empty">
        <h2>{kind === 'shader' ? 'Shaders' + ' need a Fabric or Quilt game.' : 'Mods need a Fabric or Quilt game.'}</h2>
        <p>{`${game.name} is Vanilla. Pick another game above, or create a Fabric game for Minecraft ${game.version}.`}</p>
        <button type="button" onClick={() => props.onCreate(game.version)}>{`Fabric ${game.version}`}</button>
        <button type="button" onClick={props.onResourcePacks}>
          Browse resource packs
        </button>
      </div>
    );
  }
  const failed = sources.every((provider) => results[provider].error !== '' && results[provider].hits.length === 0);
  if (failed) {
    const first = sources[0] ?? 'modrinth';
    const message = results[first].error;
    // CurseForge answers nothing until it is connected: the way on is Settings, not another try.
    const settings = first === 'curseforge' && props.curseforge === false;
    return (
      <div className="discover-empty" role="alert">
        <h2>{first === 'curseforge' && sources.length === 1 && settings ? 'Connect CurseForge first.' : "Couldn't load results."}</h2>
        <p>{message}</p>
        {settings ? (
          <button type="button" onClick={props.onIntegrations}>
            Open Integrations
          </button>
        ) : (
          <button type="button" onClick={props.onRetry}>
            {' Try again'}
          </button>
        )}
      </div>
    );
  }
  const card = (hit: SearchHit) => <ResultCard key={hitKey(hit)} hit={hit} context={context} onOpen={() => onOpen(hit)} />;
  if (sources.length === 1) {
    const provider = sources[0] ?? 'modrinth';
    const { hits, total, loading } = results[provider];
    const shown = visible(hits);
    if (loading && hits.length === 0) {
      return (
        <div className="discover-grid" aria-busy="true">
          {Array.from({ length: 8 }, (_, index) => (
            <div key={index} className="discover-card discover-placeholder" />
          ))}
        </div>
      );
    }
    if (hits.length === 0) {
      return (
        <div className="discover-empty">
          <h2>Nothing found.</h2>
          {props.filtered ? (
            <>
              <p>Try removing a filter.</p>
              <button type="button" onClick={props.onClear}>
                Clear filters
              </button>
            </>
          ) : (
            <p>Try fewer words, or another type.</p>
          )}
        </div>
      );
    }
    const more = hits.length < total;
    return (
      <>
        {shown.length === 0 ? (
          <p className="discover-note">
            {context.installed.size > 0 && hits.every((hit) => context.installed.has(hitKey(hit)))
              ? 'Everything on this page is installed already.'
              : `Nothing on this page is installed in ${game?.name ?? 'the game'}.`}
            {more ? ' Show more to keep looking.' : ''}
          </p>
        ) : (
          <div className="discover-grid">{shown.map(card)}</div>
        )}
        {more && (
          <button type="button" disabled={loading} onClick={() => props.onMore(provider)}>
            Show more
          </button>
        )}
      </>
    );
  }
  return (
    <>
      {sources.map((provider) => {
        const { hits, total, loading, error } = results[provider];
        const open = props.expanded[provider];
        const shown = visible(open ? hits : hits.slice(0, TWO_SOURCE_FIRST));
        const name = PROVIDER_NAMES[provider];
        return (
          <section key={provider} className="discover-section" aria-label={name}>
            <h2>
              {name} <span>{loading ? 'Searching…' : resultsText(total)}</span>
            </h2>
            {error && <p role="alert">{error}</p>}
            {!loading && !error && hits.length === 0 && <p>Nothing found here.</p>}
            <div className="discover-grid">{shown.map(card)}</div>
            {(!open ? hits.length > TWO_SOURCE_FIRST : hits.length < total) && (
              <button type="button" onClick={() => (open ? props.onMore(provider) : props.onExpand(provider))}>
                {` More from ${name}`}
              </button>
            )}
          </section>
        );
      })}
    </>
  );
}
