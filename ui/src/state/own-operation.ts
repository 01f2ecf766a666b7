/**
 * Following the operation a screen started itself, by its phases. The native side keeps one
 * operation id for every operation of a run, so a screen cannot tell its operation from the one
 * before by the id: its operation is the first busy record after it asked for the start, and that
 * operation's end is the first record after it that is no longer busy. Pure.
 */
import { isBusy, type Operation } from './operation';

export type OwnOperation =
  /** The start was asked for; no record of it has come yet (what shows is the operation before it). */
  | { stage: 'asked' }
  | { stage: 'running'; record: Operation }
  | { stage: 'ended'; record: Operation };

export const ASKED: OwnOperation = { stage: 'asked' };

/** The operation after the current record is `record`; the same value when nothing changed. */
export function followOwn(own: OwnOperation, record: Operation | null): OwnOperation {
  if (own.stage === 'ended' || record === null) return own;
  if (own.stage === 'running' && own.record === record) return own;
  if (isBusy(record)) return { stage: 'running', record };
  // Before the first busy record, an ending is the one of the operation before.
  return own.stage === 'running' ? { stage: 'ended', record } : own;
}
