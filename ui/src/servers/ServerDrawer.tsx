/** One server's detail drawer: its status, the facts of its last answer, and Remove, Copy and Join. */
import { useEffect, useRef } from 'react';
import { X } from 'lucide-react';
import { useFocusReturn, useFocusTrap } from '../frame/focus';
import { useOverlay } from '../frame/overlay';
import { formatTimeSince } from '../format';
import { Facts } from '../games/Facts';
import { checkDateText, ServerIcon, StatusLine } from './ServerParts';
import { lastFacts, type ServerRow, type ServerStatus } from './status';

function offlineText(offline: boolean | undefined): string {
  if (offline === true) return `Accepted (checked ${checkDateText()})`;
  if (offline === false) return 'Microsoft account needed';
  return 'Not known';
}

export function ServerDrawer({
  row,
  status,
  checking,
  joinLabel,
  joinDisabled,
  onClose,
  onRemove,
  onCopy,
  onJoin,
}: {
  row: ServerRow;
  status: ServerStatus | undefined;
  checking: boolean;
  joinLabel: string;
  joinDisabled: boolean;
  onClose(): void;
  /** Null for a popular row, which cannot be removed. */
  onRemove: (() => void) | null;
  onCopy(): void;
  onJoin(): void;
}) {
  const panel = useRef<HTMLElement>(null);
  useFocusReturn();
  useFocusTrap(panel);
  useOverlay(panel, onClose);
  useEffect(() => panel.current?.focus({ preventScroll: true }), []);
  const facts = lastFacts(status);
  const online = status?.online === true;
  const factRows: Array<[string, string]> = [
    ['Players', online && status.players !== null ? `${status.players} of ${status.max ?? '—'}` : '—'],
    ['Ping from this PC', online && status.latency !== null ? `${status.latency} ms` : '—'],
    ['Version (as the server reports it)', facts?.version ?? '—'],
    ['Last checked', status?.checked ? formatTimeSince(status.checked) : 'Not yet'],
  ];
  if (row.featured) factRows.push(['Offline profiles', offlineText(row.offline)]);
  if (row.modes.length > 0) factRows.push(['Game modes', row.modes.join(', ')]);

  return (
    <div className="drawer-layer">
      <div className="drawer-overlay" data-testid="server-scrim" onClick={onClose} />
      <aside ref={panel} className="drawer server-drawer" role="dialog" aria-modal="true" aria-label={row.name} tabIndex={-1}>
        <button type="button" className="icon-button server-drawer-close" aria-label="Close" title="Close" onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </button>
        <header className="server-drawer-head">
          <ServerIcon row={row} status={status} />
          <div>
            <h2>{row.name}</h2>
            <p className="server-address">{row.address}</p>
            <StatusLine status={status} checking={checking} />
          </div>
        </header>
        {facts?.motd && <p className="server-motd">{facts.motd}</p>}
        {row.about && <p>{row.about}</p>}
        <Facts rows={factRows} className="server-facts" />
        {!online && status?.error && (
          <p className="setting-note">{`Last attempt: ${status.error} A server that doesn't answer once may just be busy or restarting.`}</p>
        )}
        {row.tags.length > 0 && (
          <p className="server-tags">
            {row.tags.map((tag) => (
              <span key={tag} className="chip">
                {tag}
              </span>
            ))}
          </p>
        )}
        <footer className="button-row server-drawer-actions">
          {onRemove && (
            <button type="button" className="danger" onClick={onRemove}>
              Remove
            </button>
          )}
          <button type="button" onClick={onCopy}>
            Copy address
          </button>
          <button type="button" className="primary" disabled={joinDisabled} onClick={onJoin}>
            {joinLabel}
          </button>
        </footer>
      </aside>
    </div>
  );
}
