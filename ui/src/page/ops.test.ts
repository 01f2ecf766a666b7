import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { OP_NAMES } from './ops';

const source = (path: string) => readFileSync(new URL(`../../../src/commands/${path}`, import.meta.url), 'utf8');

/** The names of the dispatcher's rows, read from its sources: each group's file in the order the table joins them. */
function nativeRows(): string[] {
  const joined = /for \(const std::span<const OpRow> group : \{([^}]*)\}/.exec(source('op_table.cc'))?.[1] ?? '';
  const groups = [...joined.matchAll(/(\w+)\(\)/g)].map((found) => found[1]);
  expect(groups).toHaveLength(8);
  return groups.flatMap((group) => [...source(`ops/${group}.cc`).matchAll(/\{\.name = "([^"]+)"/g)].map((found) => found[1] ?? ''));
}

describe('the op names', () => {
  it('are the native rows, in their order', () => {
    const rows = nativeRows();
    expect(rows).toHaveLength(91);
    expect([...OP_NAMES]).toEqual(rows);
  });
});
