import { describe, expect, it } from 'vitest';
import { LINUX_TEXTS, PLATFORM_TEXTS, WINDOWS_TEXTS } from './texts';

describe('platform texts', () => {
  it('shows the Linux wording in this build', () => {
    expect(PLATFORM_TEXTS).toBe(LINUX_TEXTS);
    expect(PLATFORM_TEXTS.closeToTrayNote).toBe(
      "Keep TOLM in the system tray to start a game from there. Open the tray icon's menu to see what's ready.",
    );
  });

  it.each(Object.entries(LINUX_TEXTS))('%s names nothing of Windows and no gesture the Linux tray lacks', (key, text) => {
    expect(text).not.toMatch(/Windows|Explorer|Credential Manager|Microsoft Store|[Hh]over the tray|right-click/);
    expect(text).not.toBe(WINDOWS_TEXTS[key as keyof typeof WINDOWS_TEXTS]);
  });
});
