import { describe, expect, it } from 'vitest';
import { memoryPrefs } from '../testing/fakes';
import { accountSkinPref, isImageDataUrl, LOCAL_PREFS, readPref, writePref, type PrefKey } from './local-prefs';

const PNG = `data:image/png;base64,${btoa('\x89PNG\r\n\x1a\n\0\0\0\rIHDR')}`;
const JPEG = `data:image/jpeg;base64,${btoa('\xff\xd8\xff\xe0\0\x10JFIF\0')}`;
const GIF = `data:image/gif;base64,${btoa('GIF89a\x01\0\x01\0\0\0')}`;

type Row = [stored: string | null, reads: unknown];

/** Every key with stored texts and what they read as; null stands for an absent key. */
const KEYS: Array<[name: keyof typeof LOCAL_PREFS, key: string, rows: Row[]]> = [
  ['theme', 'tolm_theme', [[null, 'dark'], ['system', 'system'], ['light', 'light'], ['oled', 'oled'], ['Dark', 'dark'], ['blue', 'dark']]],
  ['interfaceScale', 'tolm_interface_scale', [[null, 'default'], ['compact', 'compact'], ['large', 'large'], ['huge', 'default']]],
  ['motion', 'tolm_motion', [[null, 'system'], ['full', 'full'], ['reduced', 'reduced'], ['off', 'off'], ['fast', 'system']]],
  ['language', 'tolm_language', [[null, 'en-US'], ['ja-JP', 'ja-JP'], ['en-GB', 'en-GB'], ['de', 'en-US'], ['it-IT', 'en-US']]],
  ['closeToTray', 'tolm_close_to_tray', [[null, false], ['true', true], ['false', false], ['1', false], ['TRUE', false]]],
  ['gameMode', 'tolm_game_mode', [[null, 'minimize'], ['tray', 'tray'], ['open', 'open'], ['hide', 'minimize']]],
  ['notifyReleases', 'tolm_notify_releases', [[null, true], ['false', false], ['true', true], ['no', true]]],
  ['notifySnapshots', 'tolm_notify_snapshots', [[null, false], ['true', true], ['yes', false]]],
  ['newsSeen', 'tolm_news_seen', [[null, null], ['2025-06-01T09:00:00+00:00', '2025-06-01T09:00:00+00:00']]],
  ['updateAuto', 'tolm_update_auto', [[null, true], ['false', false], ['off', true]]],
  ['updateLast', 'tolm_update_last', [[null, 0], ['1718000000000', 1718000000000], ['soon', 0], ['', 0], ['Infinity', 0]]],
  ['tourDone', 'tolm_tour_done', [[null, false], ['1', true], ['true', false], ['0', false]]],
  ['perfEnabled', 'tolm_perf_enabled', [[null, false], ['true', true], ['1', false]]],
  ['sfxEnabled', 'tolm_sfx_enabled', [[null, true], ['true', true], ['false', false], ['yes', false]]],
  ['sfxVolume', 'tolm_sfx_volume', [[null, 0.7], ['0.25', 0.25], ['3', 1], ['-1', 0], ['loud', 0.7], ['', 0.7]]],
  ['homeImage', 'tolm_home_image', [
    [null, null],
    [JPEG, JPEG],
    [PNG, PNG],
    [GIF, null],
    // A PNG header behind a JPEG type, and the other way round.
    [`data:image/jpeg;base64,${PNG.split(',')[1]}`, null],
    [`data:image/png;base64,${JPEG.split(',')[1]}`, null],
    [`${JPEG}")`, null],
    [`${JPEG.slice(0, -1)}`, null],
    ['data:image/jpeg;charset=utf-8;base64,/9j/4AAQ', null],
    ['https://example.com/home.jpg', null],
    ['<img src=x onerror=alert(1)>', null],
  ]],
  ['sceneBiome', 'tolm_scene_biome', [[null, 'auto'], ['cherry', 'cherry'], ['shore', 'shore'], ['jungle', 'auto']]],
  ['sceneTime', 'tolm_scene_time', [[null, 'auto'], ['dusk', 'dusk'], ['noon', 'auto']]],
  ['libraryView', 'tolm_library_view', [[null, 'grid'], ['list', 'list'], ['table', 'grid']]],
  ['librarySort', 'tolm_library_sort', [[null, 'recent'], ['playtime', 'playtime'], ['created', 'created'], ['size', 'recent']]],
  ['pinnedGames', 'tolm_pinned_games', [[null, []], ['["b","a"]', ['b', 'a']], ['["a",5,null]', ['a']], ['{"a":1}', []], ['[', []]]],
  ['music', 'tolm_music', [[null, true], ['false', false], ['0', true]]],
  ['musicSource', 'tolm_music_source', [[null, 'youtube'], ['files', 'files'], ['pc', 'pc'], ['spotify', 'pc'], ['radio', 'youtube']]],
  ['musicViz', 'tolm_music_viz', [[null, 'spectrum'], ['minimal', 'minimal'], ['off', 'off'], ['false', 'off'], ['true', 'spectrum']]],
  ['musicLink', 'tolm_music_link', [
    [null, ''],
    ['https://www.youtube.com/watch?v=dQw4w9WgXcQ', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ'],
    ['youtu.be/dQw4w9WgXcQ', 'youtu.be/dQw4w9WgXcQ'],
    ['https://music.youtube.com/playlist?list=PL1', 'https://music.youtube.com/playlist?list=PL1'],
    ['https://youtube.com.example.net/watch?v=1', ''],
    ['javascript:alert(1)', ''],
    ['https://user@www.youtube.com/', ''],
  ]],
];

describe('local preferences', () => {
  const cases = KEYS.flatMap(([name, key, rows]) => rows.map(([stored, reads]) => [name, key, stored, reads] as const));

  it.each(cases)('%s (%s) stored as %j reads %j', (name, key, stored, reads) => {
    const pref = LOCAL_PREFS[name] as PrefKey<unknown>;
    expect(pref.key).toBe(key);
    expect(readPref(memoryPrefs(stored === null ? {} : { [key]: stored }), pref)).toEqual(reads);
  });

  it('lists every key the page stores', () => {
    const listed = KEYS.map(([name]) => name).concat(['homeScene', 'discover', 'musicLinks']);
    expect(Object.keys(LOCAL_PREFS).sort()).toEqual([...listed].sort());
    expect(Object.values(LOCAL_PREFS).every((pref) => pref.key.startsWith('tolm_'))).toBe(true);
  });

  it('reads a storage that refuses to answer as every default', () => {
    const names = Object.keys(LOCAL_PREFS) as Array<keyof typeof LOCAL_PREFS>;
    const refusing = memoryPrefs({}, names.map((name) => LOCAL_PREFS[name].key));
    const absent = memoryPrefs();
    for (const name of names) {
      expect(readPref(refusing, LOCAL_PREFS[name] as PrefKey<unknown>), name).toEqual(readPref(absent, LOCAL_PREFS[name] as PrefKey<unknown>));
    }
  });

  it.each<[string, Record<string, string>, string]>([
    ['absent', {}, 'animated'],
    ['still', { tolm_home_scene: 'still' }, 'still'],
    ['custom with a stored picture', { tolm_home_scene: 'custom', tolm_home_image: JPEG }, 'custom'],
    ['custom without a picture', { tolm_home_scene: 'custom' }, 'animated'],
    ['custom with a picture that is no image', { tolm_home_scene: 'custom', tolm_home_image: 'data:text/html,<b>' }, 'animated'],
    ['something else', { tolm_home_scene: 'video' }, 'animated'],
  ])('tolm_home_scene %s reads %s', (_case, stored, scene) => {
    expect(readPref(memoryPrefs(stored), LOCAL_PREFS.homeScene)).toBe(scene);
  });

  const DISCOVER_DEFAULTS = { source: 'modrinth', kind: 'mod', sort: 'relevance', compatible: true, installed: 'all', version: '', loader: '' };
  it.each<[string, string | null, object]>([
    ['absent', null, DISCOVER_DEFAULTS],
    ['unreadable JSON', '{source:', DISCOVER_DEFAULTS],
    ['not an object', '["curseforge"]', DISCOVER_DEFAULTS],
    [
      'valid throughout',
      '{"source":"both","kind":"shader","sort":"newest","compatible":false,"installed":"only","version":"1.21.4-rc1","loader":"neoforge"}',
      { source: 'both', kind: 'shader', sort: 'newest', compatible: false, installed: 'only', version: '1.21.4-rc1', loader: 'neoforge' },
    ],
    [
      'each invalid member on its own default',
      '{"source":"hangar","kind":"world","sort":"stars","compatible":"no","installed":"some","version":"1.21 beta","loader":"rift"}',
      DISCOVER_DEFAULTS,
    ],
    ['a version of 25 characters', `{"version":"${'1'.repeat(25)}"}`, DISCOVER_DEFAULTS],
    ['a version of 24 characters', `{"version":"${'1'.repeat(24)}"}`, { ...DISCOVER_DEFAULTS, version: '1'.repeat(24) }],
    ['the older hideInstalled', '{"hideInstalled":true}', { ...DISCOVER_DEFAULTS, installed: 'hide' }],
    ['installed beside the older hideInstalled', '{"installed":"only","hideInstalled":true}', { ...DISCOVER_DEFAULTS, installed: 'only' }],
  ])('tolm_discover %s', (_case, stored, filters) => {
    expect(readPref(memoryPrefs(stored === null ? {} : { tolm_discover: stored }), LOCAL_PREFS.discover)).toEqual(filters);
  });

  it('reads saved music links through link recognition: texts cut to 200 characters, unusable entries and members dropped', () => {
    const long = '𝄞'.repeat(201);
    const video = 'https://www.youtube.com/watch?v=dQw4w9WgXcQ';
    const stored = [
      { url: video, title: long, author: 'Someone', thumb: 'https://i.ytimg.com/vi/a/hq.jpg', added: 5 },
      { url: 'javascript:alert(1)', title: 'bad' },
      { url: 'https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC', title: 7, thumb: 'javascript:alert(1)', added: 'yesterday' },
      'not an entry',
      ...Array.from({ length: 250 }, (_, index) => ({ url: `https://soundcloud.com/a/t${index}` })),
    ];
    const links = readPref(memoryPrefs({ tolm_music_links: JSON.stringify(stored) }), LOCAL_PREFS.musicLinks);
    expect(links).toHaveLength(252);
    expect(links[0]).toEqual({
      provider: 'youtube',
      kind: 'video',
      key: 'yt:video:dQw4w9WgXcQ',
      url: video,
      title: '𝄞'.repeat(200),
      author: 'Someone',
      thumb: 'https://i.ytimg.com/vi/a/hq.jpg',
      added: 5,
    });
    expect(links[1]).toMatchObject({ url: 'https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC', added: 0 });
    expect(links[1]).not.toHaveProperty('thumb');
    expect(readPref(memoryPrefs({ tolm_music_links: '{"url":"x"}' }), LOCAL_PREFS.musicLinks)).toEqual([]);
    const prefs = memoryPrefs();
    writePref(prefs, LOCAL_PREFS.musicLinks, links);
    expect(readPref(prefs, LOCAL_PREFS.musicLinks)).toHaveLength(200);
  });

  it('keeps an account’s skin picture only as a PNG data URL, and removes it when written empty', () => {
    const pref = accountSkinPref('acc-1');
    expect(pref.key).toBe('tolm_skin_acc-1');
    const prefs = memoryPrefs({
      tolm_skin_ab: PNG,
      'tolm_skin_acc-1': 'data:image/svg+xml;base64,PHN2Zz4=',
      tolm_skin_jpeg: JPEG,
    });
    expect(readPref(prefs, accountSkinPref('ab'))).toBe(PNG);
    expect(readPref(prefs, pref)).toBeNull();
    expect(readPref(prefs, accountSkinPref('jpeg'))).toBeNull();
    writePref(prefs, accountSkinPref('ab'), null);
    expect(prefs.values.has('tolm_skin_ab')).toBe(false);
  });

  it.each<[string, PrefKey<unknown>, unknown, string]>([
    ['a flag', LOCAL_PREFS.closeToTray as PrefKey<unknown>, true, 'true'],
    ['a flag turned off', LOCAL_PREFS.notifyReleases as PrefKey<unknown>, false, 'false'],
    ['the volume', LOCAL_PREFS.sfxVolume as PrefKey<unknown>, 0.35, '0.35'],
    ['the pins', LOCAL_PREFS.pinnedGames as PrefKey<unknown>, ['b', 'a'], '["b","a"]'],
  ])('writes %s as text that reads back', (_case, pref, value, text) => {
    const prefs = memoryPrefs();
    writePref(prefs, pref, value);
    expect(prefs.values.get(pref.key)).toBe(text);
    expect(readPref(prefs, pref)).toEqual(value);
  });
});

describe('isImageDataUrl', () => {
  it.each<[unknown, boolean]>([
    [PNG, true],
    [JPEG, true],
    ['data:image/png;base64,', false],
    ['data:image/png;base64,iVBORw0KGgo', false],
    [` ${PNG}`, false],
    [PNG.replace('data:', 'DATA:'), false],
    [42, false],
  ])('%j is %s', (value, ok) => {
    expect(isImageDataUrl(value)).toBe(ok);
  });
});
