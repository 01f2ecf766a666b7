/**
 * The body of a patch note, rebuilt as React elements from a parsed HTML
 * document through a small whitelist of tags. No markup is handed to the DOM:
 * every attribute is dropped (a link keeps only its text, an element no
 * handler), images, scripts, styles and frames go with everything inside them,
 * and anything else becomes a plain span of its children.
 */
import { createElement, type ReactNode } from 'react';

/** The part of a DOM node the renderer reads, so it can be given a tree made without a browser. */
export interface NotesNode {
  nodeType: number;
  nodeName: string;
  textContent: string | null;
  childNodes: ArrayLike<NotesNode>;
}

const TEXT_NODE = 3;
const ELEMENT_NODE = 1;

const TAGS: Readonly<Record<string, string>> = {
  h1: 'h3',
  h2: 'h3',
  h3: 'h4',
  h4: 'h4',
  h5: 'h4',
  p: 'p',
  ul: 'ul',
  ol: 'ul',
  li: 'li',
  strong: 'strong',
  b: 'strong',
  em: 'em',
  i: 'em',
  code: 'code',
  br: 'br',
};

const DROPPED = new Set(['img', 'script', 'style', 'iframe']);

function renderNode(node: NotesNode, key: number): ReactNode {
  if (node.nodeType === TEXT_NODE) return node.textContent ?? '';
  if (node.nodeType !== ELEMENT_NODE) return null;
  const tag = node.nodeName.toLowerCase();
  if (DROPPED.has(tag)) return null;
  const target = Object.prototype.hasOwnProperty.call(TAGS, tag) ? TAGS[tag] : undefined;
  if (target === 'br') return createElement('br', { key });
  return createElement(target ?? 'span', { key }, ...renderNotesNodes(node.childNodes));
}

/** The nodes in order, each as its text or its whitelisted element. */
export function renderNotesNodes(nodes: ArrayLike<NotesNode>): ReactNode[] {
  return Array.from(nodes, (node, index) => renderNode(node, index));
}

/** An HTML text as the elements of its body. */
export function renderPatchNotes(html: string, parser: DOMParser = new DOMParser()): ReactNode[] {
  return renderNotesNodes(parser.parseFromString(html, 'text/html').body.childNodes);
}
