/** The pieces the server rows and the detail drawer share: the icon, the status line and the check date. */
import { Server } from 'lucide-react';
import { OFFLINE_CHECK_DATE } from './catalog';
import { monogram, serverFavicon, statusText, type ServerRow, type ServerStatus } from './status';

export function checkDateText(): string {
  return OFFLINE_CHECK_DATE.toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric', timeZone: 'UTC' });
}

export function ServerIcon({ row, status }: { row: ServerRow; status: ServerStatus | undefined }) {
  const favicon = serverFavicon(status);
  if (favicon) return <img className="server-icon" src={favicon} alt="" />;
  const { letters, hue } = monogram(row.name);
  return (
    <span className="server-icon server-monogram" style={{ backgroundColor: `hsl(${hue} 55% 42%)` }} aria-hidden="true">
      {letters || <Server size={18} />}
    </span>
  );
}

export function StatusLine({ status, checking }: { status: ServerStatus | undefined; checking: boolean }) {
  const shown = statusText(status, checking);
  return (
    <span className={`server-status server-status-${shown.tone}`} title={shown.title}>
      {shown.text}
    </span>
  );
}
