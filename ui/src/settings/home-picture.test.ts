import { describe, expect, it } from 'vitest';
import { memoryPrefs } from '../testing/fakes';
import { fittedSize, PICTURE_MAX_BYTES, PICTURE_MESSAGES, pictureRefusal, storePicture } from './home-picture';

// A well-formed JPEG data URL, as the encoder gives one.
const JPEG = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA==';
const OLD_JPEG = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAgAAAQABAAD/2wBDAA==';
const LARGE_JPEG = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAAAAAAA';

const file = (type: string, size = 1000) => ({ type, size }) as File;

describe('the Home picture', () => {
  it.each([
    ['image/png', 1000, null],
    ['image/jpeg', PICTURE_MAX_BYTES, null],
    ['image/webp', 1, null],
    ['image/gif', 1000, PICTURE_MESSAGES.type],
    ['', 1000, PICTURE_MESSAGES.type],
    ['image/png', PICTURE_MAX_BYTES + 1, 'That picture is larger than 20 MB. Choose a smaller one.'],
  ])('a %s file of %s bytes is refused with %s', (type, size, message) => {
    expect(pictureRefusal({ type, size })).toBe(message);
  });

  it.each([
    [3600, 1800, 1800, 900],
    [4000, 1000, 1800, 450],
    [1000, 2000, 450, 900],
    [800, 600, 800, 600],
  ])('%s × %s is drawn at %s × %s', (width, height, w, h) => {
    expect(fittedSize(width, height)).toEqual({ width: w, height: h });
  });

  it('is stored and becomes the scene', async () => {
    const prefs = memoryPrefs({ tolm_home_scene: 'still' });
    expect(await storePicture(prefs, file('image/png'), async () => JPEG)).toBeNull();
    expect(Object.fromEntries(prefs.values)).toEqual({ tolm_home_scene: 'custom', tolm_home_image: JPEG });
  });

  it('that the storage cannot keep is reported, and the earlier picture and scene stay', async () => {
    const prefs = memoryPrefs({ tolm_home_scene: 'still', tolm_home_image: OLD_JPEG });
    const set = prefs.set;
    // A full storage: the write of the large picture is dropped silently.
    prefs.set = (key, value) => {
      if (value !== LARGE_JPEG) set(key, value);
    };
    expect(await storePicture(prefs, file('image/jpeg'), async () => LARGE_JPEG)).toBe(
      'The picture couldn’t be saved: the page’s storage is full or locked.',
    );
    expect(Object.fromEntries(prefs.values)).toEqual({ tolm_home_scene: 'still', tolm_home_image: OLD_JPEG });
  });

  it('that cannot be decoded is reported without touching the storage', async () => {
    const prefs = memoryPrefs();
    const failing = async (): Promise<string> => {
      throw new Error('decode');
    };
    expect(await storePicture(prefs, file('image/webp'), failing)).toBe('TOLM couldn’t read that picture. Choose another one.');
    expect(prefs.values.size).toBe(0);
  });
});
