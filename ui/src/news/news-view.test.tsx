import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import type { NewsItem } from '../settings/news-check';
import { newsDate, tabItems } from './news-view';
import { renderNotesNodes, type NotesNode } from './patch-notes';

const item = (kind: string, date: string, title = `${kind} ${date}`): NewsItem => ({ kind, date, title });

describe('tabItems', () => {
  const newestSnapshot = [item('snapshot', '2026-05-03'), item('news', '2026-05-02'), item('release', '2026-05-01'), item('snapshot', '2026-04-30')];
  it.each<[string, NewsItem[], Parameters<typeof tabItems>[1], string[]]>([
    ['All keeps a snapshot newer than the newest release', newestSnapshot, 'all', ['snapshot 2026-05-03', 'news 2026-05-02', 'release 2026-05-01']],
    ['All drops a snapshot older than the newest release', [item('release', '2026-05-04'), ...newestSnapshot], 'all', ['release 2026-05-04', 'news 2026-05-02', 'release 2026-05-01']],
    ['All keeps every snapshot without a release', [item('snapshot', '2026-05-03'), item('news', '2026-05-02')], 'all', ['snapshot 2026-05-03', 'news 2026-05-02']],
    ['Snapshots holds only snapshots', newestSnapshot, 'snapshot', ['snapshot 2026-05-03', 'snapshot 2026-04-30']],
    ['Articles holds only news', newestSnapshot, 'news', ['news 2026-05-02']],
  ])('%s', (_case, items, tab, titles) => {
    expect(tabItems(items, tab).map((entry) => entry.title)).toEqual(titles);
  });

  it('shows a plain date in the locale on that day wherever the user is, and an unreadable one as given', () => {
    expect(newsDate(item('news', '2026-05-02'), false, 'en-GB')).toBe('2 May 2026');
    expect(newsDate(item('news', '2026-05-02'), true, 'en-GB')).toBe('2 May');
    expect(newsDate(item('news', 'soon'))).toBe('soon');
  });
});

const text = (value: string): NotesNode => ({ nodeType: 3, nodeName: '#text', textContent: value, childNodes: [] });
const element = (name: string, ...children: NotesNode[]): NotesNode => ({ nodeType: 1, nodeName: name, textContent: null, childNodes: children });

describe('the patch notes body', () => {
  it.each<[string, NotesNode[], string]>([
    ['headings move down a level', [element('H1', text('A')), element('h2', text('B')), element('h3', text('C')), element('H5', text('D'))], '<h3>A</h3><h3>B</h3><h4>C</h4><h4>D</h4>'],
    ['lists, emphasis, code and breaks', [element('ol', element('li', element('b', text('x')), element('I', text('y')), element('code', text('z')), element('br')))], '<ul><li><strong>x</strong><em>y</em><code>z</code><br/></li></ul>'],
    ['a link keeps only its text', [element('p', element('a', text('Read more')))], '<p><span>Read more</span></p>'],
    ['images, scripts, styles and frames go with their content', [element('img'), element('script', text('alert(1)')), element('style', text('*{}')), element('IFRAME', text('x')), text('kept')], 'kept'],
    ['comments and other nodes are dropped', [{ nodeType: 8, nodeName: '#comment', textContent: 'secret', childNodes: [] }, text('<b>as text</b>')], '&lt;b&gt;as text&lt;/b&gt;'],
  ])('%s', (_case, nodes, markup) => {
    expect(renderToStaticMarkup(<>{renderNotesNodes(nodes)}</>)).toBe(markup);
  });
});
