import { describe, expect, it } from 'vitest';
import { LINUX_TEXTS, PLATFORM_TEXTS, WINDOWS_TEXTS } from './texts';

describe('platform texts', () => {
  it('shows the Linux wording in this build', () => {
    expect(PLATFORM_TEXTS).toBe(LINUX_TEXTS);
    expect(PLATFORM_TEXTS.closeToTrayNote).toBe(
      "Keep TOLM in the system tray to start a game from there. Open the tray icon's menu to see what's ready.",
    );
  });

  it.each([
    ['versionInfo', LINUX_TEXTS.versionInfo('1.9.0', 3), 'TOLM 1.9.0 · Linux x64 · 3 games'],
    ['reportSaved', LINUX_TEXTS.reportSaved, 'Diagnostics ZIP saved and revealed in the file manager.'],
    ['signedUpdates', LINUX_TEXTS.signedUpdates('1.9.0'), 'Signed updates · Linux x64 · TOLM 1.9.0'],
  ])('%s reads "%s"', (_key, shown, expected) => {
    expect(shown).toBe(expected);
  });

  it.each(Object.entries(LINUX_TEXTS))('%s names nothing of Windows and no gesture the Linux tray lacks', (key, value) => {
    const original = WINDOWS_TEXTS[key as keyof typeof WINDOWS_TEXTS];
    const [text, windows] = typeof value === 'function' ? [value('1.9.0', 2), (original as typeof value)('1.9.0', 2)] : [value, original];
    expect(text).not.toMatch(/Windows|Explorer|Credential Manager|Microsoft Store|[Hh]over the tray|right-click/);
    expect(text).not.toBe(windows);
  });
});
