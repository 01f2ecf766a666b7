import { describe, expect, it } from 'vitest';
import { matchShortcut, swallowsKey, type KeyPress, type ShortcutContext } from './shortcuts';

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({ key, ctrlKey: false, shiftKey: false, altKey: false, ...mods });
const ctrl = (key: string, mods: Partial<KeyPress> = {}) => press(key, { ctrlKey: true, ...mods });
const alt = (key: string, code?: string) => press(key, { altKey: true, ...(code ? { code } : {}) });
const open: ShortcutContext = { inField: false, sheetOpen: false, hasGames: true };

describe('keyboard shortcuts', () => {
  it.each<[string, KeyPress, Partial<ShortcutContext>, unknown]>([
    ['Ctrl+K', ctrl('k'), {}, { kind: 'palette' }],
    ['Ctrl+F with Caps Lock', ctrl('F'), {}, { kind: 'palette' }],
    ['Ctrl+K in a text field', ctrl('k'), { inField: true }, { kind: 'palette' }],
    ['Ctrl+Shift+K', ctrl('K', { shiftKey: true }), {}, null],
    ['Ctrl+Enter', ctrl('Enter'), {}, { kind: 'primary' }],
    ['Ctrl+N', ctrl('n'), {}, { kind: 'createGame' }],
    ['Ctrl+,', ctrl(','), {}, { kind: 'navigate', page: 'settings' }],
    ['F1', press('F1'), {}, { kind: 'navigate', page: 'support' }],
    ['Alt+1', alt('1'), {}, { kind: 'navigate', page: 'home' }],
    ['Alt+6 where Alt changes the character', alt('§', 'Digit6'), {}, { kind: 'navigate', page: 'music' }],
    ['Alt+7', alt('7'), {}, null],
    ['Ctrl+Alt+2', ctrl('2', { altKey: true }), {}, { kind: 'selectPosition', position: 2 }],
    ['Ctrl+5', ctrl('5'), {}, { kind: 'selectPosition', position: 5 }],
    ['Ctrl+9 on the number pad', ctrl('9', { code: 'Numpad9' }), {}, { kind: 'selectPosition', position: 9 }],
    ['Ctrl+0', ctrl('0'), {}, null],
    ['ArrowRight', press('ArrowRight'), {}, { kind: 'step', by: 1 }],
    ['ArrowLeft', press('ArrowLeft'), {}, { kind: 'step', by: -1 }],
    ['ArrowRight in a text field', press('ArrowRight'), { inField: true }, null],
    ['ArrowRight with a sheet open', press('ArrowRight'), { sheetOpen: true }, null],
    ['ArrowRight without games', press('ArrowRight'), { hasGames: false }, null],
    ['a plain letter', press('k'), {}, null],
  ])('%s', (_case, key, context, action) => {
    expect(matchShortcut(key, { ...open, ...context })?.action ?? null).toEqual(action);
  });

  it('suppresses the web view’s own key for every shortcut but the arrows', () => {
    expect(matchShortcut(ctrl('f'), open)?.suppress).toBe(true);
    expect(matchShortcut(ctrl('5'), open)?.suppress).toBe(true);
    expect(matchShortcut(press('ArrowLeft'), open)?.suppress).toBe(false);
  });
});

describe('swallowed keys', () => {
  it.each<[string, KeyPress, boolean, boolean]>([
    ['F12', press('F12'), false, true],
    ['F5', press('F5'), false, true],
    ['F3', press('F3'), false, true],
    ['F7', press('F7'), false, true],
    ['Ctrl+Shift+I', ctrl('I', { shiftKey: true }), false, true],
    ['Ctrl+Shift+J', ctrl('J', { shiftKey: true }), false, true],
    ['Ctrl+Shift+C', ctrl('C', { shiftKey: true }), false, true],
    ['Ctrl+Shift+Delete', ctrl('Delete', { shiftKey: true }), false, true],
    ['Ctrl+R', ctrl('r'), false, true],
    ['Ctrl+P', ctrl('p'), true, true],
    ['Ctrl+F', ctrl('f'), false, true],
    ['Ctrl+=', ctrl('='), false, true],
    ['Ctrl+0', ctrl('0'), false, true],
    ['Alt+ArrowLeft', press('ArrowLeft', { altKey: true }), false, true],
    ['Alt+ArrowRight in a text field', press('ArrowRight', { altKey: true }), true, false],
    ['BrowserBack', press('BrowserBack'), false, true],
    ['Ctrl+C', ctrl('c'), false, false],
    ['Ctrl+V', ctrl('v'), true, false],
    ['Ctrl+A', ctrl('a'), true, false],
    ['Ctrl+Shift+Z', ctrl('Z', { shiftKey: true }), true, false],
    ['F1', press('F1'), false, false],
  ])('%s', (_case, key, inTextField, swallowed) => {
    expect(swallowsKey(key, inTextField)).toBe(swallowed);
  });
});
