/**
 * The sidebar: the brand, the palette's search button, the six main pages, a
 * drag region, Downloads (with the tracked operation's progress), Settings,
 * Help and the account button.
 */
import { CircleHelp, Compass, Download, House, Library, Music, Search, Server, Settings, Shirt } from 'lucide-react';
import type { ComponentType } from 'react';
import { AccountHead } from '../accounts/AccountHead';
import { PlayingDot, SIDE_PLAYER_MOUNT } from '../music/MusicChrome';
import { usePlayer } from '../music/use-player';
import { accountButtonLabel } from '../accounts/account-view';
import { progressFraction } from '../format';
import { selectedAccountOf, type Account } from '../state/snapshot';
import { usePageState } from '../state/store';
import { PAGES, pageFor, pageTooltip, type PageInfo } from './pages';
import { useServices } from './services';
import { startWindowDrag, useDragWithClick } from './TitleBar';

const ICONS: Record<string, ComponentType<{ size?: number; 'aria-hidden'?: boolean }>> = {
  home: House,
  library: Library,
  discover: Compass,
  servers: Server,
  skins: Shirt,
  music: Music,
  downloads: Download,
  settings: Settings,
  support: CircleHelp,
};

function DownloadsProgress() {
  const { store } = useServices();
  const op = usePageState(store, (state) => state.tracker.op);
  if (!op) return null;
  const fraction = progressFraction(op.done, op.total);
  return fraction === null ? (
    <span className="nav-progress nav-spinner" aria-label="Working" />
  ) : (
    <span className="nav-progress">{`${Math.floor(fraction * 100)}%`}</span>
  );
}

function NavItem({ page }: { page: PageInfo }) {
  const { store, frame, playSound } = useServices();
  const current = usePageState(store, (state) => pageFor(state.page).id);
  const Icon = ICONS[page.id];
  return (
    <button
      type="button"
      className="nav-item"
      data-place={page.id}
      title={pageTooltip(page)}
      aria-current={page.id === current ? 'page' : undefined}
      onClick={() => {
        frame.closeSheet();
        if (page.id !== current) playSound('nav');
        frame.navigate(page.id);
      }}
    >
      {Icon && <Icon size={16} aria-hidden />}
      <span className="nav-label">{page.label}</span>
      {page.id === 'downloads' && <DownloadsProgress />}
      {page.id === 'music' && <PlayingDot />}
    </button>
  );
}

/** The account button's two lines. */
export function accountLines(account: Account | null): [string, string] {
  if (!account) return ['Add an account', 'Sign in or play offline'];
  if (account.kind === 'offline') return [account.name, 'Offline profile'];
  return [account.name, account.access || 'Microsoft account'];
}

export function Sidebar() {
  const { store, frame, platform, music } = useServices();
  // Laid out as one row while the side player needs the height.
  const tight = usePlayer(music, (state) => state.tight);
  const account = usePageState(store, (state) => selectedAccountOf(state.snapshot));
  const brandDrag = useDragWithClick(platform);
  const [name, detail] = accountLines(account);
  return (
    <nav className="sidebar" aria-label="Pages">
      <button type="button" className="brand" aria-label="TOLM home" {...brandDrag} onClick={() => frame.navigate('home')}>
        <span className="brand-mark" aria-hidden="true">
          T
        </span>
        <span className="brand-name">TOLM</span>
      </button>
      <button
        type="button"
        className="nav-search"
        data-tour="search"
        aria-label="Search actions & games"
        title="Search actions and games (Ctrl+K)"
        onClick={() => frame.openPalette()}
      >
        <Search size={16} aria-hidden />
        <span>Search</span>
        <kbd>Ctrl K</kbd>
      </button>
      {PAGES.filter((page) => page.main).map((page) => (
        <NavItem key={page.id} page={page} />
      ))}
      <div className="sidebar-filler" onMouseDown={(event) => startWindowDrag(platform, event)} />
      <div id={SIDE_PLAYER_MOUNT} className="side-player-mount" />
      <div className={tight ? 'nav-secondary nav-secondary-tight' : 'nav-secondary'}>
        {PAGES.filter((page) => !page.main).map((page) => (
          <NavItem key={page.id} page={page} />
        ))}
      </div>
      <button
        type="button"
        className="account-button"
        data-tour="account"
        aria-label={accountButtonLabel(account)}
        onClick={() => frame.openSheet('accounts')}
      >
        <AccountHead account={account} size={30} />
        <span className="account-text">
          <span className="account-name">{name}</span>
          <span className="account-detail">{detail}</span>
        </span>
      </button>
    </nav>
  );
}
