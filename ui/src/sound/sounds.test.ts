import { describe, expect, it } from 'vitest';
import { memoryPrefs } from '../testing/fakes';
import { FakeAudioContext } from './fake-audio';
import { SoundEngine } from './sounds';
import { SOUNDS } from './voices';

function engine(stored: Record<string, string> = {}, createContext: () => FakeAudioContext | null = () => new FakeAudioContext()) {
  let now = 1000;
  let ctx: FakeAudioContext | null = null;
  let created = 0;
  const prefs = memoryPrefs(stored);
  const sounds = new SoundEngine({
    prefs,
    now: () => now,
    createContext: () => {
      created += 1;
      ctx = createContext();
      return ctx as unknown as AudioContext;
    },
  });
  return {
    sounds,
    prefs,
    advance: (ms: number) => void (now += ms),
    started: () => ctx?.started.length ?? 0,
    ctx: () => ctx as FakeAudioContext,
    created: () => created,
  };
}

// "tab" is one bell: two sines.
const TAB_SOURCES = 2;

describe('playSound limits', () => {
  it('starts the same sound at most once every 45 ms', () => {
    const t = engine();
    t.sounds.play('tab');
    t.advance(44);
    t.sounds.play('tab');
    expect(t.started()).toBe(TAB_SOURCES);
    t.advance(1);
    t.sounds.play('tab');
    expect(t.started()).toBe(2 * TAB_SOURCES);
  });

  it('does not let one sound hold back another', () => {
    const t = engine();
    t.sounds.play('tab');
    t.sounds.play('installed');
    expect(t.started()).toBe(TAB_SOURCES + 4);
  });

  it('drops an eleventh sound while ten play, and plays again once one has ended', () => {
    const t = engine();
    for (let index = 0; index < 11; index += 1) {
      t.sounds.play('tab');
      t.advance(50);
    }
    expect(t.started()).toBe(10 * TAB_SOURCES);

    const [first, second] = t.ctx().started;
    first?.end();
    t.sounds.play('tab');
    expect(t.started()).toBe(10 * TAB_SOURCES);
    second?.end();
    t.sounds.play('tab');
    expect(t.started()).toBe(11 * TAB_SOURCES);
  });

  it.each<[string, Record<string, string>]>([
    ['a volume of 0', { tolm_sfx_volume: '0' }],
    ['a negative volume', { tolm_sfx_volume: '-0.5' }],
    ['sounds switched off', { tolm_sfx_enabled: 'false' }],
  ])('is silent with %s', (_case, stored) => {
    const t = engine(stored);
    t.sounds.play('click');
    expect(t.created()).toBe(0);
  });

  it('silences at volume 0 without switching sounds off', () => {
    const t = engine();
    t.sounds.setVolume(0);
    t.sounds.play('click');
    expect(t.started()).toBe(0);
    expect(t.sounds.enabled).toBe(true);
    expect(t.prefs.values.get('tolm_sfx_volume')).toBe('0');
  });
});

describe('the audio output', () => {
  it('is made once, resumed when suspended, and glides to a new volume', () => {
    const t = engine();
    t.sounds.play('tab');
    t.ctx().state = 'suspended';
    t.advance(50);
    t.sounds.play('tab');
    expect(t.created()).toBe(1);
    expect(t.ctx().resumed).toBe(1);

    t.sounds.setVolume(1.5);
    expect(t.sounds.volume).toBe(1);
    expect(t.ctx().gains[0]?.gain.value).toBe(1);
  });

  it('keeps sounds off for the page once making the output failed', () => {
    const t = engine({}, () => {
      throw new Error('no device');
    });
    t.sounds.play('tab');
    t.advance(50);
    t.sounds.play('tab');
    expect(t.created()).toBe(1);
    expect(t.prefs.values.has('tolm_sfx_enabled')).toBe(false);
  });

  it('stays quiet in a web view without audio and tries again on the next sound', () => {
    const t = engine({}, () => null);
    t.sounds.play('tab');
    t.advance(50);
    t.sounds.play('tab');
    expect(t.created()).toBe(2);
  });

  it('frees the voice of a sound that failed to build', () => {
    const t = engine();
    t.sounds.play('tab');
    t.ctx().failStart = true;
    for (let index = 0; index < 12; index += 1) {
      t.advance(50);
      t.sounds.play('tab');
    }
    t.ctx().failStart = false;
    t.advance(50);
    t.sounds.play('tab');
    expect(t.started()).toBe(2 * TAB_SOURCES);
  });

  it('disconnects every node of a sound once all its sources have ended', () => {
    const t = engine();
    t.sounds.play('launch');
    const gainsOfLaunch = t.ctx().gains.slice(4);
    expect(gainsOfLaunch.length).toBeGreaterThan(0);
    const [firstSource] = t.ctx().started;
    firstSource?.end();
    expect(gainsOfLaunch.some((node) => node.disconnected)).toBe(false);
    t.ctx().endAll();
    expect(gainsOfLaunch.every((node) => node.disconnected)).toBe(true);
  });

  it('builds every sound of the table', () => {
    for (const name of Object.keys(SOUNDS) as Array<keyof typeof SOUNDS>) {
      const t = engine();
      t.sounds.play(name);
      expect(t.started(), name).toBeGreaterThan(0);
    }
  });
});
