/**
 * The review of one import before it lands: what the native review found
 * (kind, size, the target's version and loader, notes, declared
 * dependencies, the files a pack downloads, the player's files beside the
 * backed-up items that it replaces), and Confirm, which starts the import
 * and closes the sheet at once so it cannot be confirmed twice.
 */
import { useServices } from '../frame/services';
import { Sheet } from '../frame/Sheet';
import { loaderText } from '../format';
import { Facts } from '../games/Facts';
import { selectedGameOf } from '../state/snapshot';
import { usePageState } from '../state/store';
import { readReview, reviewedContent } from './model';
import './imports.css';

export function ReviewSheet() {
  const { store, controller, frame } = useServices();
  const data = usePageState(store, (state) => state.sheetData);
  const gameName = usePageState(store, (state) => selectedGameOf(state.snapshot)?.name ?? '');
  const review = readReview(data);

  const confirm = () => {
    if (!review) return;
    frame.closeSheet();
    void controller.runOp('applyImport', { token: review.token });
  };

  return (
    <Sheet
      label="Review import"
      title="Review import"
      eyebrow="Smart drop / review"
      size="wide"
      actions={
        <>
          <button type="button" onClick={() => frame.closeSheet()}>
            Cancel
          </button>
          <button type="button" className="primary" disabled={!review} onClick={confirm}>
            Confirm import
          </button>
        </>
      }
    >
      <p className="page-lead">A quick look before it lands.</p>
      {review && (
        <div className="import-columns">
          <section className="import-column" aria-label="Source">
            <h3>Ready for review.</h3>
            <p className="path">{review.filename}</p>
            <p className="setting-note">Review compatibility and declared dependencies. Your source files stay untouched.</p>
            <button type="button" onClick={() => frame.openSheet('import')}>
              Choose another file
            </button>
          </section>
          <section className="import-column review-card" aria-label="Review">
            <h3>{review.filename}</h3>
            <p className="review-target">{`${review.kind.toUpperCase()} → ${gameName}`}</p>
            <Facts
              rows={[
                ['Reviewed content', reviewedContent(review)],
                ['Target Minecraft', review.version],
                ['Loader', loaderText(review.loader)],
              ]}
            />
            {review.notes.map((note, index) => (
              <p key={index} className="review-note">
                {note}
              </p>
            ))}
            {review.dependencies.length > 0 && (
              <>
                <h4>Declared dependencies</h4>
                <ul className="review-dependencies">
                  {review.dependencies.map((row, index) => (
                    <li key={index}>{row}</li>
                  ))}
                </ul>
              </>
            )}
            {review.downloads.length > 0 && (
              <>
                <h4>Downloads from Modrinth</h4>
                <ul className="review-dependencies review-downloads">
                  {review.downloads.map((path, index) => (
                    <li key={index}>{path}</li>
                  ))}
                </ul>
              </>
            )}
            {review.replaces.length > 0 && (
              <>
                <h4>Replaces your files</h4>
                <p className="setting-note">The backup made before the import keeps these too, so restoring it puts them back.</p>
                <ul className="review-dependencies review-replaces">
                  {review.replaces.map((path) => (
                    <li key={path}>{path}</li>
                  ))}
                </ul>
              </>
            )}
            <p className="notice">{review.backup}</p>
          </section>
        </div>
      )}
    </Sheet>
  );
}
