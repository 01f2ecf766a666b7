import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { packageFolderOf, packageNotices } from './notices';

describe('packageFolderOf', () => {
  it.each([
    ['/w/ui/node_modules/react/cjs/react.production.js', '/w/ui/node_modules/react'],
    ['/w/ui/node_modules/@scope/pkg/dist/index.mjs?commonjs-exports', '/w/ui/node_modules/@scope/pkg'],
    ['/w/ui/node_modules/a/node_modules/b/index.js', '/w/ui/node_modules/a/node_modules/b'],
    ['C:\\w\\ui\\node_modules\\three\\build\\three.module.js', 'C:/w/ui/node_modules/three'],
    ['/w/ui/src/App.tsx', null],
    ['\0vite/preload-helper.js', null],
    ['\0/w/ui/node_modules/react/index.js?commonjs-proxy', null],
    ['/w/ui/node_modules/.vite/deps/react.js', null],
  ])('%s lies in %s', (id, folder) => {
    expect(packageFolderOf(id)).toBe(folder);
  });
});

describe('packageNotices', () => {
  const root = mkdtempSync(join(tmpdir(), 'tolm-notices-'));
  afterAll(() => rmSync(root, { recursive: true, force: true }));

  const install = (folder: string, manifest: object, files: Record<string, string>) => {
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'package.json'), JSON.stringify(manifest));
    for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
    return folder;
  };

  it('reads each package once with its licence field and every licence file, in name order', () => {
    const zed = install(join(root, 'zed'), { name: 'zed', version: '2.0.0', license: { type: 'BSD-3-Clause' } }, { 'LICENSE.md': 'BSD text\n', 'index.js': '' });
    const alpha = install(
      join(root, 'alpha'),
      { name: 'alpha', version: '1.0.0', license: 'MIT OR Apache-2.0' },
      { 'LICENSE-MIT': 'MIT text', 'LICENSE-APACHE': 'Apache text', NOTICE: 'Notice text', 'licensed.js': 'not a licence' },
    );
    const bare = install(join(root, '@s', 'bare'), { name: '@s/bare', version: '0.1.0' }, {});

    expect(packageNotices([zed, alpha, bare, alpha])).toEqual([
      { name: '@s/bare', version: '0.1.0', license: null, text: '' },
      { name: 'alpha', version: '1.0.0', license: 'MIT OR Apache-2.0', text: 'Apache text\n\nMIT text\n\nNotice text' },
      { name: 'zed', version: '2.0.0', license: 'BSD-3-Clause', text: 'BSD text' },
    ]);
  });
});
