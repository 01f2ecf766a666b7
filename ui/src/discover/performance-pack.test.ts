import { describe, expect, it } from 'vitest';
import type { OpCall } from '../page/ops';
import { packSkipCause } from './performance-pack';

type Answer = { ok: unknown } | { error: string };

/** An op call answering `discoverProject` and `discoverVersions` as given, and recording each call. */
function providers(project: Answer, versions: Answer) {
  const calls: Array<[string, unknown]> = [];
  const call = ((op: string, args: unknown) => {
    calls.push([op, args]);
    const answer = op === 'discoverProject' ? project : op === 'discoverVersions' ? versions : { error: `unexpected ${op}` };
    return 'ok' in answer ? Promise.resolve(answer.ok) : Promise.reject(new Error(answer.error));
  }) as OpCall;
  return { call, calls };
}

const LITHIUM = { ok: { id: 'gvQqBUqZ', title: 'Lithium' } };
const A_BUILD = { ok: [{ id: 'v1', type: 'release', date: null, loaders: ['fabric'], number: '0.14' }] };
const INSTALLED = new Set(['modrinth:gvQqBUqZ']);

describe('why a pack project was skipped', () => {
  it.each<[string, Answer, Answer, ReadonlySet<string>, string]>([
    ['installed when the game holds the project', LITHIUM, A_BUILD, INSTALLED, 'installed'],
    ['no build when nothing fits the game', LITHIUM, { ok: [] }, new Set(), 'no-build'],
    ['its own failure when a build fits', LITHIUM, A_BUILD, new Set(), 'failed'],
    ['its own failure when the project is missing', { error: 'HTTP 404' }, { ok: [] }, INSTALLED, 'failed'],
    ['its own failure when the versions cannot be read', LITHIUM, { error: 'No internet connection.' }, new Set(), 'failed'],
    ['by id only, never by a same-named project', { ok: { id: 'other', title: 'Lithium' } }, A_BUILD, INSTALLED, 'failed'],
    ['no build for a project without an id', { ok: { title: 'Lithium' } }, { ok: [] }, INSTALLED, 'no-build'],
  ])('%s', async (_case, project, versions, installed, cause) => {
    const { call } = providers(project, versions);
    expect(await packSkipCause(call, 'lithium', 'g1', installed)).toBe(cause);
  });

  it('asks by the slug, for the versions that fit the game', async () => {
    const { call, calls } = providers(LITHIUM, { ok: [] });
    await packSkipCause(call, 'lithium', 'g1', new Set());
    expect(calls).toEqual([
      ['discoverProject', { provider: 'modrinth', kind: 'mod', id: 'lithium' }],
      ['discoverVersions', { provider: 'modrinth', kind: 'mod', id: 'lithium', gameId: 'g1' }],
    ]);
  });
});
