import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { parseBody, type Block, type Span } from './body';
import { BodyText } from './BodyText';

const t = (text: string): Span => ({ kind: 'text', text });

describe('the body renderer', () => {
  it.each<[string, string, Block[]]>([
    ['a CDN image', '<img src="https://cdn.modrinth.com/data/a/b.png" alt="x">', [{ kind: 'image', src: 'https://cdn.modrinth.com/data/a/b.png' }]],
    ['a markdown CDN image', '![shot](https://cdn.modrinth.com/c.webp)', [{ kind: 'image', src: 'https://cdn.modrinth.com/c.webp' }]],
    ['an image from another host', '<img src="https://evil.example/a.png">', []],
    ['a CDN image over http', '![a](http://cdn.modrinth.com/a.png)', []],
    ['an img with onerror and no source', '<img onerror="alert(1)">', []],
    ['a script tag', '<script>alert("x")</script>', [{ kind: 'paragraph', spans: [t('alert("x")')] }]],
    ['headings', '# Big\n\n## Also big\n\n### Small\n\n#### Also small', [
      { kind: 'heading', level: 2, spans: [t('Big')] },
      { kind: 'heading', level: 2, spans: [t('Also big')] },
      { kind: 'heading', level: 3, spans: [t('Small')] },
      { kind: 'heading', level: 3, spans: [t('Also small')] },
    ]],
    ['lists', '- one\n* two\n\n1. first\n2) second', [
      { kind: 'list', items: [[t('one')], [t('two')]] },
      { kind: 'list', items: [[t('first')], [t('second')]] },
    ]],
    ['a rule', 'above\n\n-----\n\nbelow', [
      { kind: 'paragraph', spans: [t('above')] },
      { kind: 'rule' },
      { kind: 'paragraph', spans: [t('below')] },
    ]],
    ['bold, code, a link and emphasis', 'Use **Sodium** with `lithium.jar`, see [the wiki](https://x.example) for *more* _info_',
      [{ kind: 'paragraph', spans: [t('Use '), { kind: 'bold', text: 'Sodium' }, t(' with '), { kind: 'code', text: 'lithium.jar' }, t(', see the wiki for more info')] }]],
    ['line breaks and entities in one paragraph', 'a<br>b&nbsp;&amp;\nc', [{ kind: 'paragraph', spans: [t('a b\u00a0& c')] }]],
  ])('%s', (_case, body, blocks) => {
    expect(parseBody(body)).toEqual(blocks);
  });

  it('keeps the first 80 blocks of 81', () => {
    const body = Array.from({ length: 81 }, (_, index) => `block ${index + 1}`).join('\n\n');
    const blocks = parseBody(body);
    expect(blocks).toHaveLength(80);
    expect(blocks[79]).toEqual({ kind: 'paragraph', spans: [t('block 80')] });
  });

  it('renders markup in the text as text, never as elements', () => {
    const html = renderToStaticMarkup(
      <BodyText body={'<script>alert(1)</script>\n\n**<b>x</b>** `a &amp;lt;b&amp;gt;`\n\n[click](javascript:alert)'} />,
    );
    expect(html).toBe(
      '<div class="discover-body"><p><span>alert(1)</span></p><p><strong>x</strong><span> </span><code>a &amp;lt;b&amp;gt;</code></p><p><span>click</span></p></div>',
    );
  });
});
