/**
 * A project's long description turned into blocks of plain text. Provider
 * text is never handed to the DOM as markup: tags are dropped, and the blocks
 * are built into elements whose text is set as text (BodyText.tsx). Images
 * show only from Modrinth's CDN over https; links show their text only.
 */

export const BODY_BLOCK_LIMIT = 80;
export const BODY_IMAGE_HOST = 'cdn.modrinth.com';

export type Span = { kind: 'text' | 'bold' | 'code'; text: string };

export type Block =
  | { kind: 'image'; src: string }
  | { kind: 'heading'; level: 2 | 3; spans: Span[] }
  | { kind: 'list'; items: Span[][] }
  | { kind: 'rule' }
  | { kind: 'paragraph'; spans: Span[] };

const IMAGE_LINE = /^!\[[^\]]*\]\(([^()\s]*)\)$/;
const LIST_LINE = /^\s*(?:[-*]|\d+[.)])\s+(.*)$/;
const RULE = /^-{3,}$/;
const HEADING = /^(#{1,4})\s+(.*)$/;

/** An image address the page shows: https on the CDN host, without credentials. */
export function isBodyImage(src: string): boolean {
  try {
    const url = new URL(src);
    return url.protocol === 'https:' && url.hostname === BODY_IMAGE_HOST && url.username === '' && url.password === '';
  } catch {
    return false;
  }
}

function srcOf(tag: string): string {
  const match = /\ssrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/i.exec(tag);
  return (match?.[1] ?? match?.[2] ?? match?.[3] ?? '').replace(/[()\s]/g, '');
}

/** Markup to text with image lines: images kept as lines, line breaks as new lines, every other tag dropped. */
function stripMarkup(text: string): string {
  return text
    .replace(/<img\b[^>]*>/gi, (tag) => `\n\n![](${srcOf(tag)})\n\n`)
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(/&nbsp;/g, '\u00a0')
    .replace(/&amp;/g, '&');
}

/** Inline marks: **bold**, `code`, [text](address) as its text, single * or _ emphasis dropped. */
export function parseSpans(text: string): Span[] {
  const spans: Span[] = [];
  const push = (kind: Span['kind'], value: string) => {
    if (value === '') return;
    const last = spans[spans.length - 1];
    if (last && last.kind === kind && kind === 'text') last.text += value;
    else spans.push({ kind, text: value });
  };
  const plain = (value: string) =>
    value
      .replace(/!?\[([^\]]*)\]\([^)]*\)/g, '$1')
      .replace(/(^|[^\w*])\*(?!\s)([^*]+?)\*(?![\w*])/g, '$1$2')
      .replace(/(^|[^\w])_(?!\s)([^_]+?)_(?!\w)/g, '$1$2');
  const pattern = /`([^`]+)`|\*\*(.+?)\*\*/g;
  let at = 0;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    push('text', plain(text.slice(at, match.index)));
    if (match[1] !== undefined) push('code', match[1]);
    else push('bold', plain(match[2] ?? ''));
    at = match.index + match[0].length;
  }
  push('text', plain(text.slice(at)));
  return spans;
}

function blockOf(text: string): Block | null {
  const lines = text.split('\n').map((line) => line.trim());
  const image = lines.length === 1 ? IMAGE_LINE.exec(text) : null;
  if (image) return isBodyImage(image[1] ?? '') ? { kind: 'image', src: image[1] ?? '' } : null;
  if (lines.length === 1 && RULE.test(text)) return { kind: 'rule' };
  const heading = HEADING.exec(lines[0] ?? '');
  if (heading) {
    const level = (heading[1] ?? '').length <= 2 ? 2 : 3;
    return { kind: 'heading', level, spans: parseSpans([heading[2] ?? '', ...lines.slice(1)].join(' ').trim()) };
  }
  if (lines.every((line) => LIST_LINE.test(line))) {
    return { kind: 'list', items: lines.map((line) => parseSpans(LIST_LINE.exec(line)?.[1] ?? '')) };
  }
  return { kind: 'paragraph', spans: parseSpans(lines.filter((line) => line !== '').join(' ')) };
}

/** The first 80 non-empty blocks of a body; an image from another host keeps its place but shows nothing. */
export function parseBody(body: string | null | undefined): Block[] {
  if (!body) return [];
  const blocks = stripMarkup(body.replace(/\r\n?/g, '\n'))
    .split(/\n{2,}/)
    .map((block) => block.trim())
    .filter((block) => block !== '')
    .slice(0, BODY_BLOCK_LIMIT);
  return blocks.flatMap((block) => {
    const parsed = blockOf(block);
    return parsed ? [parsed] : [];
  });
}
