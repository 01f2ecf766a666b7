/** How a known issue that matches the banner message is worded. */
import type { KnownIssue } from '../state/store';

function present(text: string | undefined): text is string {
  return typeof text === 'string' && text !== '';
}

/** "Known issue — fixed in 1.9.1", or "Known issue — investigating" while unfixed. */
export function hintHead(issue: KnownIssue): string {
  return present(issue.fixedIn) ? `Known issue — fixed in ${issue.fixedIn}` : `Known issue — ${issue.status ?? ''}`;
}

/** The text after the bold head in the banner: " · " and the workaround, when there is one. */
export function bannerHintTail(issue: KnownIssue): string {
  return present(issue.workaround) ? ` · ${issue.workaround}` : '';
}

/** The one-line hint of a sheet's inline error. */
export function inlineHintText(issue: KnownIssue): string {
  return `${hintHead(issue)}. ${issue.workaround ?? ''}`;
}
