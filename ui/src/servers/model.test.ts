import { describe, expect, it } from 'vitest';
import type { OpCall } from '../page/ops';
import { latestRequest } from '../state/latest-request';
import { deferred } from '../testing/fakes';
import { initialServers, serverListRequests, serversReducer, type ServersAction, type ServersState } from './model';

const list = (...addresses: string[]) => ({ custom: addresses.map((address) => ({ address, name: address })) });

describe('the page state', () => {
  const start = (change: Partial<ServersState> = {}) => ({ ...initialServers('g1', 'microsoft'), ...change });

  it.each<[string, ServersState, ServersAction, Partial<ServersState>]>([
    ['a new account kind sets the filter by it and clears the mode', start({ mode: 'SkyBlock' }), { type: 'account', kind: 'offline' }, { offlineOnly: true, mode: 'All', accountKind: 'offline' }],
    ['no account sets the filter on', start(), { type: 'account', kind: '' }, { offlineOnly: true, accountKind: '' }],
    ['the same account kind keeps a filter the player changed', start({ offlineOnly: true, mode: 'SkyBlock' }), { type: 'account', kind: 'microsoft' }, { offlineOnly: true, mode: 'SkyBlock' }],
    ['the offline switch clears the mode', start({ mode: 'SkyBlock' }), { type: 'offlineOnly', on: true }, { offlineOnly: true, mode: 'All' }],
    ['a Join game that left the library gives way to the selected one', start(), { type: 'games', ids: ['g2'], selected: 'g2' }, { joinId: 'g2' }],
    ['to none when nothing is selected', start(), { type: 'games', ids: [], selected: null }, { joinId: null }],
    ['a Join game still there stays', start(), { type: 'games', ids: ['g2', 'g1'], selected: 'g2' }, { joinId: 'g1' }],
    ['the mode tabs fold out and back', start({ allTabs: true }), { type: 'toggleTabs' }, { allTabs: false }],
  ])('%s', (_case, state, action, expected) => {
    expect(serversReducer(state, action)).toMatchObject(expected);
  });

  it('starts with the filter on unless the account is a Microsoft one', () => {
    expect(initialServers(null, 'microsoft')).toMatchObject({ offlineOnly: false, joinId: null, listRead: false, custom: [] });
    expect(initialServers('g1', 'offline')).toMatchObject({ offlineOnly: true, joinId: 'g1' });
  });
});

/** The list requests over replies the test settles by hand, with the state they leave. */
function listRequests() {
  const replies = new Map<string, Array<ReturnType<typeof deferred>>>();
  const callOp = ((op: string) => {
    const reply = deferred();
    replies.set(op, [...(replies.get(op) ?? []), reply]);
    return reply.promise;
  }) as OpCall;
  let state = initialServers(null, 'microsoft');
  const requests = serverListRequests(callOp, latestRequest(), (action) => {
    state = serversReducer(state, action);
  });
  const reply = (op: string, index = 0) => replies.get(op)?.[index] ?? deferred();
  const shown = () => state.custom.map((row) => row.address);
  return { requests, reply, shown, state: () => state };
}

describe('the list requests', () => {
  it('keep a server just added when the first read answers late without it', async () => {
    const { requests, reply, shown, state } = listRequests();
    const read = requests.read();
    const added = requests.add('New', 'new.example');
    reply('serverAdd').resolve(list('new.example'));
    expect((await added).map((row) => row.address)).toEqual(['new.example']);
    reply('servers').resolve(list());
    await read;
    expect(shown()).toEqual(['new.example']);
    expect(state().listRead).toBe(true);
  });

  it('let the first read land when the add begun meanwhile fails', async () => {
    const { requests, reply, shown } = listRequests();
    const read = requests.read();
    const added = requests.add('Old', 'old.example');
    reply('serverAdd').reject(new Error('That server is already in your list.'));
    await expect(added).rejects.toThrow('That server is already in your list.');
    reply('servers').resolve(list('old.example'));
    await read;
    expect(shown()).toEqual(['old.example']);
  });

  it('keep the later change when an earlier one answers after it', async () => {
    const { requests, reply, shown } = listRequests();
    await Promise.all([requests.read(), reply('servers').resolve(list('a.example', 'b.example'))]);
    const added = requests.add('C', 'c.example');
    const removed = requests.remove('a.example');
    reply('serverRemove').resolve(list('b.example', 'c.example'));
    await removed;
    reply('serverAdd').resolve(list('a.example', 'b.example', 'c.example'));
    await added;
    expect(shown()).toEqual(['b.example', 'c.example']);
  });

  it('report a first read that fails, and drop its failure once a change has landed', async () => {
    const first = listRequests();
    const failed = first.requests.read();
    first.reply('servers').reject(new Error('Could not read servers.json.'));
    await expect(failed).rejects.toThrow('Could not read servers.json.');
    expect(first.state().listRead).toBe(true);

    const late = listRequests();
    const read = late.requests.read();
    const added = late.requests.add('New', 'new.example');
    late.reply('serverAdd').resolve(list('new.example'));
    await added;
    late.reply('servers').reject(new Error('Could not read servers.json.'));
    await expect(read).resolves.toBeUndefined();
    expect(late.shown()).toEqual(['new.example']);
    expect(late.state().listRead).toBe(true);
  });
});
