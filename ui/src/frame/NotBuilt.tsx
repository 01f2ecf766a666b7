/**
 * The empty screen of a page, sheet, section or tab whose screen this build
 * does not have yet: one line saying so and no action, so a way in never
 * offers a button that can only fail. The native side answers its ops with
 * the same text. Each screen drops it when it arrives.
 */
import { EmptyNote } from './controls';

export const NOT_BUILT_TEXT = "This part of TOLM isn't available in this build yet.";

export function NotBuilt() {
  return (
    <div className="not-built">
      <EmptyNote>{NOT_BUILT_TEXT}</EmptyNote>
    </div>
  );
}
