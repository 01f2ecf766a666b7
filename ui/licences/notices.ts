/**
 * The licence notices of the built page, made when the page is built: the
 * program's own, every npm package whose code the bundle holds (its name,
 * version, licence field and licence files as they stand in node_modules),
 * the native libraries the executable links and the fonts, both listed in
 * components.json. The Vite plugin writes them beside the page as
 * `NOTICES_FILE`, which Settings › About reads and shows as text.
 */
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';
import { NOTICES_FILE, type FontComponent, type LicenceNotices, type NativeComponent, type PackageNotice } from '../src/settings/licence-notices';

const NODE_MODULES = '/node_modules/';

/**
 * The installed package folder that a bundled module's id lies in, taken from
 * its innermost node_modules folder; null for the page's own modules and for
 * virtual ones.
 */
export function packageFolderOf(id: string): string | null {
  const path = id.replace(/\\/g, '/').replace(/\?.*$/, '');
  if (path.startsWith('\0')) return null;
  const at = path.lastIndexOf(NODE_MODULES);
  if (at < 0) return null;
  const start = at + NODE_MODULES.length;
  const parts = path.slice(start).split('/');
  const first = parts[0] ?? '';
  if (first === '' || first.startsWith('.')) return null;
  const name = first.startsWith('@') ? (parts[1] ? `${first}/${parts[1]}` : null) : first;
  return name === null ? null : path.slice(0, start) + name;
}

const LICENCE_FILE = /^(licen[cs]e|copying|notice)([.-].*)?$/i;

/** The licence files of a folder, in name order, joined by a blank line. */
export function licenceText(folder: string): string {
  return readdirSync(folder, { withFileTypes: true })
    .filter((entry) => entry.isFile() && LICENCE_FILE.test(entry.name))
    .map((entry) => entry.name)
    .sort()
    .map((name) => readFileSync(join(folder, name), 'utf8').trim())
    .join('\n\n');
}

function licenceField(value: unknown): string | null {
  if (typeof value === 'string' && value.trim() !== '') return value.trim();
  // The older form: {"type": "MIT", "url": …}.
  if (typeof value === 'object' && value !== null && typeof (value as { type?: unknown }).type === 'string') {
    return (value as { type: string }).type;
  }
  return null;
}

/** The notice of the package installed in `folder`. */
export function packageNotice(folder: string): PackageNotice {
  const manifest = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8')) as Record<string, unknown>;
  return {
    name: String(manifest.name),
    version: String(manifest.version),
    license: licenceField(manifest.license),
    text: licenceText(folder),
  };
}

/** The notices of the packages installed in `folders`, one per name and version, in name order. */
export function packageNotices(folders: Iterable<string>): PackageNotice[] {
  const notices = new Map<string, PackageNotice>();
  for (const folder of new Set(folders)) {
    const notice = packageNotice(folder);
    notices.set(`${notice.name}@${notice.version}`, notice);
  }
  return [...notices.values()].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : a.version < b.version ? -1 : 1));
}

function readComponents(file: string): { native: NativeComponent[]; fonts: FontComponent[] } {
  const parsed = JSON.parse(readFileSync(file, 'utf8')) as { native?: NativeComponent[]; fonts?: FontComponent[] };
  return { native: parsed.native ?? [], fonts: parsed.fonts ?? [] };
}

export interface NoticesOptions {
  /** The committed list of native libraries and fonts. */
  components: string;
  /** The program's own licence file; the program's licence is null while it is absent. */
  programLicence: string;
}

/** Emits `NOTICES_FILE` for the modules of the production bundle. */
export function licenceNotices(options: NoticesOptions): Plugin {
  return {
    name: 'tolm-licence-notices',
    apply: 'build',
    generateBundle(_output, bundle) {
      const folders: string[] = [];
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk') continue;
        for (const [id, module] of Object.entries(chunk.modules)) {
          // A module that tree-shaking emptied puts no code of its package into the page.
          const folder = module.renderedLength > 0 ? packageFolderOf(id) : null;
          if (folder) folders.push(folder);
        }
      }
      const programText = existsSync(options.programLicence) ? readFileSync(options.programLicence, 'utf8').trim() : '';
      const notices: LicenceNotices = {
        program: { name: 'TOLM', license: programText ? programText.split('\n')[0]!.trim() : null, text: programText },
        packages: packageNotices(folders),
        ...readComponents(options.components),
      };
      this.emitFile({ type: 'asset', fileName: NOTICES_FILE, source: `${JSON.stringify(notices, null, 2)}\n` });
    },
  };
}
