import { describe, expect, it, vi } from 'vitest';
import { PageStore } from '../state/store';
import { FALLBACK_SNAPSHOT } from '../state/snapshot';
import { manualTimers, memoryPrefs } from '../testing/fakes';
import {
  AUTO_CHECK_DELAY_MS,
  autoCheckDue,
  AutoUpdateCheck,
  megabytes,
  progressLabel,
  progressPercent,
  readProgress,
} from './update-check';

const HOUR = 3_600_000;
const NOW = 1_765_000_000_000;
const flush = () => new Promise((resolve) => setImmediate(resolve));

describe('download progress', () => {
  it.each([
    [{ downloaded: 0, total: 1000 }, 0, 'Starting'],
    [{ downloaded: 5_242_880, total: 20_971_520 }, 25, '5.0 MB of 20.0 MB'],
    [{ downloaded: 1_100_000, total: 3_300_000 }, 33, '1.0 MB of 3.1 MB'],
    [{ downloaded: 2_000_000, total: 1_000_000 }, 100, '1.9 MB of 1.0 MB'],
    [{ downloaded: 12_582_912, total: null }, null, '12.0 MB'],
    [{ downloaded: 12_582_912, total: 0 }, null, '12.0 MB'],
    [{ installing: true }, null, 'Installing'],
  ])('%j: %s percent, "%s"', (payload, percent, label) => {
    const progress = readProgress(payload);
    expect(progressPercent(progress)).toBe(percent);
    expect(progressLabel(progress)).toBe(label);
  });

  it.each([
    [0, '0.0 MB'],
    [104_858, '0.1 MB'],
    [1_048_576, '1.0 MB'],
    [157_286_400, '150.0 MB'],
  ])('%d bytes read "%s"', (bytes, text) => {
    expect(megabytes(bytes)).toBe(text);
  });

  it('ignores payloads of neither form', () => {
    expect(readProgress({ installing: false })).toBeNull();
    expect(readProgress('50%')).toBeNull();
  });
});

describe('the 20-hour gate of the automatic check', () => {
  it.each([
    ['checked 19 hours ago', { tolm_update_last: String(NOW - 19 * HOUR) }, false],
    ['checked 21 hours ago', { tolm_update_last: String(NOW - 21 * HOUR) }, true],
    ['never checked', {}, true],
    ['a last check that is not a number', { tolm_update_last: 'yesterday' }, true],
    ['automatic checks off', { tolm_update_auto: 'false' }, false],
    ['automatic checks on', { tolm_update_auto: 'true', tolm_update_last: String(NOW - 21 * HOUR) }, true],
  ])('%s: %s', (_case, stored, due) => {
    expect(autoCheckDue(memoryPrefs(stored), NOW)).toBe(due);
  });
});

describe('the automatic check', () => {
  function setup(stored: Record<string, string>, reply: () => Promise<unknown>) {
    const store = new PageStore();
    const prefs = memoryPrefs(stored);
    const clock = manualTimers();
    const checkUpdate = vi.fn(reply);
    const showToast = vi.fn();
    const check = new AutoUpdateCheck({ store, prefs, timers: clock.timers, wallNow: () => NOW, checkUpdate, showToast });
    const stop = check.start();
    const configure = (updates: boolean) =>
      store.setSnapshot({ ...FALLBACK_SNAPSHOT, configuration: { ...FALLBACK_SNAPSHOT.configuration, updates } });
    return { prefs, clock, checkUpdate, showToast, configure, stop };
  }

  it('asks 8 s after the feed is known, notes the time and announces a newer release', async () => {
    const t = setup({}, async () => ({ available: true, current: '1.9.0', date: null, notes: null, version: '1.9.1' }));
    t.configure(true);
    t.clock.advance(AUTO_CHECK_DELAY_MS - 1);
    expect(t.checkUpdate).not.toHaveBeenCalled();
    t.clock.advance(1);
    await flush();
    expect(t.checkUpdate).toHaveBeenCalledTimes(1);
    expect(t.prefs.values.get('tolm_update_last')).toBe(String(NOW));
    expect(t.showToast).toHaveBeenCalledWith('TOLM 1.9.1 is available. Open Settings › Updates to install it.');
  });

  it('schedules nothing without a feed and forgets the timer when the feed goes away', () => {
    const t = setup({}, async () => ({ available: false }));
    t.configure(false);
    t.clock.advance(AUTO_CHECK_DELAY_MS);
    t.configure(true);
    t.clock.advance(AUTO_CHECK_DELAY_MS - 1);
    t.configure(false);
    t.clock.advance(AUTO_CHECK_DELAY_MS);
    expect(t.checkUpdate).not.toHaveBeenCalled();
  });

  it('keeps the last check time and shows nothing when the check fails', async () => {
    const t = setup({ tolm_update_last: '5' }, async () => {
      throw new Error("Couldn't reach TOLM's update feed. Check your connection and try again.");
    });
    t.configure(true);
    t.clock.advance(AUTO_CHECK_DELAY_MS);
    await flush();
    expect(t.checkUpdate).toHaveBeenCalledTimes(1);
    expect(t.prefs.values.get('tolm_update_last')).toBe('5');
    expect(t.showToast).not.toHaveBeenCalled();
  });

  it('stays quiet for an answer without a newer release, and runs once per start', async () => {
    const t = setup({}, async () => ({ available: false, current: '1.9.0' }));
    t.configure(true);
    t.clock.advance(AUTO_CHECK_DELAY_MS);
    await flush();
    t.configure(false);
    t.configure(true);
    t.clock.advance(AUTO_CHECK_DELAY_MS);
    await flush();
    expect(t.checkUpdate).toHaveBeenCalledTimes(1);
    expect(t.showToast).not.toHaveBeenCalled();
  });
});
