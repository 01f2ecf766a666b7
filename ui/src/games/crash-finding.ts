/**
 * A crash finding as the page reads it from the "crash-diagnosis" event or the
 * `crashDiagnosis` op: only the members of the expected types are kept, so a
 * finding read back from a damaged file shows what it can and nothing else.
 */

export interface FindingAction {
  kind: string;
  label: string;
  path?: string;
  value?: number;
  url?: string;
}

export interface CrashFinding {
  code: string;
  title: string;
  summary: string;
  evidence: string[];
  actions: FindingAction[];
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function readAction(value: unknown): FindingAction | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.kind !== 'string' || typeof record.label !== 'string') return null;
  const action: FindingAction = { kind: record.kind, label: record.label };
  if (typeof record.path === 'string') action.path = record.path;
  if (typeof record.value === 'number' && Number.isInteger(record.value) && record.value > 0) action.value = record.value;
  if (typeof record.url === 'string') action.url = record.url;
  return action;
}

export function readFinding(value: unknown): CrashFinding {
  const record = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const list = (member: unknown): unknown[] => (Array.isArray(member) ? member : []);
  return {
    code: text(record.code),
    title: text(record.title),
    summary: text(record.summary),
    evidence: list(record.evidence).filter((line): line is string => typeof line === 'string'),
    actions: list(record.actions).flatMap((item) => readAction(item) ?? []),
  };
}

/** The actions offered as buttons: every one but "log", which the card's "Log" link already is. */
export function buttonActions(finding: CrashFinding): FindingAction[] {
  return finding.actions.filter((action) => action.kind !== 'log');
}

/** The notice shown when an action has fixed the cause and the game launches again. */
export function fixedNotice(action: FindingAction): string {
  return action.kind === 'disable' ? 'Mod disabled. Launching…' : 'Memory updated. Launching…';
}
