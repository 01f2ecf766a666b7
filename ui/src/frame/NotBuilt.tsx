/**
 * The note below the title of a page, sheet, section or tab whose screen
 * this build does not have yet, so a bare title never looks like a fault.
 * The native side answers its ops with the same text. Each screen drops it
 * when it arrives.
 */
export const NOT_BUILT_TEXT = "This part of TOLM isn't available in this build yet.";

export function NotBuilt() {
  return <p className="not-built">{NOT_BUILT_TEXT}</p>;
}
