import { describe, expect, it } from 'vitest';
import {
  capeApplyArgs,
  capeImage,
  capeOptions,
  choiceAfterAccountChange,
  isDirty,
  lookFromReply,
  lookFromStudio,
  readWardrobe,
  skinPayload,
  stateBadge,
  thumbnailParts,
  type Look,
  type WardrobeCape,
} from './skin-model';

const PNG = `data:image/png;base64,${btoa('\x89PNG\r\n\x1a\n\0\0\0\rIHDR')}`;
const JPEG = `data:image/jpeg;base64,${btoa('\xff\xd8\xff\xe0\0\x10JFIF\0')}`;

describe('front thumbnails', () => {
  // Head, body, right arm and right leg: drawn from every texture.
  const front = (a: number) => [
    [8, 8, 8, 8, 4, 0, ''],
    [20, 20, 8, 12, 4, 8, ''],
    [44, 20, a, 12, 4 - a, 8, ''],
    [4, 20, 4, 12, 4, 20, ''],
  ];
  const rects = (width: number, height: number, variant: 'classic' | 'slim') =>
    thumbnailParts(width, height, variant).map((part) => [...part.rect, part.mirrored ? 'mirrored' : '']);

  it.each<[string, number, 'classic' | 'slim', number]>([
    ['classic', 64, 'classic', 4],
    ['slim', 64, 'slim', 3],
  ])('draw a 64 × 64 %s texture from its own left limbs with every overlay', (_case, size, variant, a) => {
    expect(rects(size, 64, variant)).toEqual([
      ...front(a),
      [36, 52, a, 12, 12, 8, ''],
      [20, 52, 4, 12, 8, 20, ''],
      [40, 8, 8, 8, 4, 0, ''],
      [20, 36, 8, 12, 4, 8, ''],
      [44, 36, a, 12, 4 - a, 8, ''],
      [52, 52, a, 12, 12, 8, ''],
      [4, 36, 4, 12, 4, 20, ''],
      [4, 52, 4, 12, 8, 20, ''],
    ]);
  });

  it.each<['classic' | 'slim', number]>([
    ['classic', 4],
    ['slim', 3],
  ])('draw a 64 × 32 %s texture with mirrored left limbs and only the hat', (variant, a) => {
    expect(rects(64, 32, variant)).toEqual([
      ...front(a),
      [44, 20, a, 12, 12, 8, 'mirrored'],
      [4, 20, 4, 12, 8, 20, 'mirrored'],
      [40, 8, 8, 8, 4, 0, ''],
    ]);
  });

  it('treats a double-size legacy texture (128 × 64) as legacy too', () => {
    expect(thumbnailParts(128, 64, 'classic')).toHaveLength(7);
  });
});

describe('the look', () => {
  const look: Look = { skin: '/wardrobe/tolm-field.png', variant: 'classic', name: 'TOLM Field' };
  it.each<[string, Partial<Look>, boolean]>([
    ['the same look', {}, false],
    ['another skin', { skin: PNG }, true],
    ['another arm model', { variant: 'slim' }, true],
    ['another name', { name: 'Custom skin' }, true],
  ])('is dirty after %s: %s', (_case, change, dirty) => {
    expect(isDirty({ ...look, ...change }, look)).toBe(dirty);
  });

  it.each<[boolean, boolean, string]>([
    [false, false, 'Saved in TOLM'],
    [false, true, 'Preview · not saved'],
    [true, false, 'Saved in TOLM · on your Microsoft account'],
    [true, true, 'On your Microsoft account · not saved in TOLM'],
  ])('badges applied %s, dirty %s as "%s"', (applied, dirty, badge) => {
    expect(stateBadge(applied, dirty)).toBe(badge);
  });

  it.each<[string, unknown, ReturnType<typeof lookFromStudio>]>([
    ['no saved look', null, null],
    ['a look with the cape', { cape: true, name: 'Saved look', skin: PNG, variant: 'slim' }, { look: { skin: PNG, variant: 'slim', name: 'Saved look' }, cape: 'tolm' }],
    ['a look without it', { cape: false, name: 'Saved look', skin: PNG, variant: 'classic' }, { look: { skin: PNG, variant: 'classic', name: 'Saved look' }, cape: 'none' }],
    ['a damaged look', { cape: 'yes', skin: JPEG }, null],
  ])('opens the studio from %s', (_case, reply, opened) => {
    expect(lookFromStudio(reply)).toEqual(opened);
  });

  it.each<[string, unknown, string, Look | null]>([
    ['a named reply', { name: 'jeb_', skin: PNG, variant: 'slim' }, 'hero.png', { skin: PNG, variant: 'slim', name: 'jeb_' }],
    ['an unnamed reply', { skin: PNG, variant: 'classic' }, 'hero.png', { skin: PNG, variant: 'classic', name: 'hero.png' }],
    ['no name at all', { skin: PNG }, '', { skin: PNG, variant: 'classic', name: 'Custom skin' }],
    ['a picture that is no PNG data URL', { name: 'x', skin: 'https://example.com/a.png' }, 'a.png', null],
  ])('takes %s as the look', (_case, reply, fallback, result) => {
    expect(lookFromReply(reply, fallback)).toEqual(result);
  });
});

describe('capes', () => {
  const owned: WardrobeCape[] = [
    { active: false, id: 'cape-1', name: 'Cherry_Blossom', texture: PNG },
    { active: true, id: 'cape-2', name: null, texture: PNG },
  ];

  it.each<[string, string, string]>([
    ['no cape', 'none', 'none'],
    ['the built-in cape', 'tolm', 'tolm'],
    ['an owned cape', 'cape-1', 'cape-1'],
  ])('sends the choice of %s as the payload’s cape', (_case, choice, cape) => {
    expect(skinPayload(PNG, 'slim', choice)).toEqual({ skin: PNG, variant: 'slim', cape });
  });

  it('hides the cape with the empty id and shows an owned one by its id', () => {
    expect(capeApplyArgs('none')).toEqual({ id: '' });
    expect(capeApplyArgs('cape-2')).toEqual({ id: 'cape-2' });
  });

  it('offers no cape, the preview cape and the owned capes by name with their underscores', () => {
    expect(capeOptions(owned)).toEqual([
      { value: 'none', label: 'No cape' },
      { value: 'tolm', label: 'TOLM Signature', badge: 'preview only' },
      { value: 'cape-1', label: 'Cherry_Blossom' },
      { value: 'cape-2', label: 'Owned cape', badge: 'Active' },
    ]);
  });

  it.each<[string, string | null]>([
    ['none', null],
    ['tolm', '/wardrobe/tolm-cape.png'],
    ['cape-1', PNG],
    ['cape-9', null],
  ])('shows %s in the viewer as %s', (choice, image) => {
    expect(capeImage(choice, owned)).toBe(image);
  });

  it.each([
    ['tolm', 'tolm'],
    ['none', 'none'],
    ['cape-1', 'none'],
  ])('keeps %s as %s when the account changes', (choice, kept) => {
    expect(choiceAfterAccountChange(choice)).toBe(kept);
  });

  it('reads a wardrobe, dropping capes whose texture is no PNG data URL', () => {
    const reply = {
      capes: [
        { active: true, id: 'c1', name: 'Pan_Cape', texture: PNG },
        { active: false, id: 'c2', name: 'Bad', texture: JPEG },
      ],
      skin: 'javascript:alert(1)',
      variant: 'slim',
    };
    expect(readWardrobe(reply)).toEqual({ capes: [{ active: true, id: 'c1', name: 'Pan_Cape', texture: PNG }], skin: null, variant: 'slim' });
  });
});
