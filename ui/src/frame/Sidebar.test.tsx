import { describe, expect, it } from 'vitest';
import type { Account } from '../state/snapshot';
import { PAGES, pageTooltip } from './pages';
import { accountLines } from './Sidebar';

describe('the sidebar', () => {
  it('gives each page its tooltip with its shortcut', () => {
    expect(PAGES.map(pageTooltip)).toEqual([
      'Home (Alt+1)',
      'Library (Alt+2)',
      'Discover (Alt+3)',
      'Servers (Alt+4)',
      'Skins (Alt+5)',
      'Music (Alt+6)',
      'Downloads',
      'Settings (Ctrl+,)',
      'Help (F1)',
    ]);
  });

  const account = (change: Partial<Account>): Account => ({ id: 'a', name: 'Alex', kind: 'microsoft', uuid: 'u', ...change });
  it.each<[string, Account | null, [string, string]]>([
    ['no account', null, ['Add an account', 'Sign in or play offline']],
    ['a Microsoft account', account({}), ['Alex', 'Microsoft account']],
    ['a Microsoft account with an access label', account({ access: 'Game Pass' }), ['Alex', 'Game Pass']],
    ['an offline profile', account({ kind: 'offline', name: 'Steve' }), ['Steve', 'Offline profile']],
  ])('words the account button for %s', (_case, selected, lines) => {
    expect(accountLines(selected)).toEqual(lines);
  });
});
