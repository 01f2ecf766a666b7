import { describe, expect, it } from 'vitest';
import { operation } from '../testing/fakes';
import { ASKED, followOwn, type OwnOperation } from './own-operation';

// Every record carries the id the native side keeps for the whole run.
const record = (phase: string, error: string | null = null) => operation({ id: 'op', gameId: '', phase, error });

function follow(phases: Array<string | null>): OwnOperation {
  return phases.reduce<OwnOperation>((own, phase) => followOwn(own, phase === null ? null : record(phase)), ASKED);
}

describe('the operation a screen started', () => {
  it.each([
    ['nothing has come yet', [], 'asked', null],
    ['the ending of the operation before it, under the same id', ['ready', 'failed'], 'asked', null],
    ['its first record', ['ready', 'planning'], 'running', 'planning'],
    ['its progress', ['planning', 'copying', 'copying'], 'running', 'copying'],
    ['its end', ['ready', 'planning', 'copying', 'ready'], 'ended', 'ready'],
    ['a failure straight after its start', ['planning', 'failed'], 'ended', 'failed'],
    ['a cancel', ['planning', 'copying', 'cancelled'], 'ended', 'cancelled'],
    ['what comes after its end', ['planning', 'failed', 'planning', 'ready'], 'ended', 'failed'],
    ['a read that found no record', ['planning', null], 'running', 'planning'],
  ])('after %s', (_what, phases, stage, phase) => {
    const own = follow(phases);
    expect(own.stage).toBe(stage);
    expect(own.stage === 'asked' ? null : own.record.phase).toBe(phase);
  });

  it('stays the same value while the record it holds is shown again', () => {
    const copying = record('copying');
    const own = followOwn(ASKED, copying);
    expect(followOwn(own, copying)).toBe(own);
    expect(followOwn(ASKED, record('ready'))).toBe(ASKED);
  });
});
