/**
 * The licence notices the page build writes beside the page (ui/licences):
 * their shape, and the one read of them that Settings › About and the
 * licence sheet share. The file is ours and made with the page, so a read
 * that fails or finds another shape means a broken build, shown as such.
 */

export const NOTICES_FILE = 'licence-notices.json';

export interface PackageNotice {
  name: string;
  version: string;
  /** The package's licence field, or null when it names none. */
  license: string | null;
  /** Its licence files, in name order, joined by a blank line; empty when it ships none. */
  text: string;
}

export interface NativeComponent {
  name: string;
  /** The Debian package that installs it, with its copyright file in /usr/share/doc/<package>/. */
  debian: string;
  license: string;
}

export interface FontComponent {
  name: string;
  license: string;
}

export interface LicenceNotices {
  program: { name: string; license: string | null; text: string };
  packages: PackageNotice[];
  native: NativeComponent[];
  fonts: FontComponent[];
}

function isNotices(value: unknown): value is LicenceNotices {
  const notices = value as Partial<LicenceNotices> | null;
  return (
    typeof notices === 'object' &&
    notices !== null &&
    typeof notices.program === 'object' &&
    Array.isArray(notices.packages) &&
    Array.isArray(notices.native) &&
    Array.isArray(notices.fonts)
  );
}

let reading: Promise<LicenceNotices | null> | null = null;

/** The notices, read once per page; null when the file is missing or not of this shape. */
export function readLicenceNotices(): Promise<LicenceNotices | null> {
  reading ??= fetch(`/${NOTICES_FILE}`)
    .then((response) => (response.ok ? response.json() : null))
    .then((value: unknown) => (isNotices(value) ? value : null))
    .catch(() => null);
  return reading;
}

/** "{name} {version} · {licence}", the licence reading "licence not stated" when the package names none. */
export function packageLine(notice: PackageNotice): string {
  return `${notice.name} ${notice.version} · ${notice.license ?? 'licence not stated'}`;
}
