/**
 * The smart drop sheet: dropped content with the games that can take it, in
 * the order the native side gave them, the suggested one chosen; a review for
 * the chosen game, or a new game made to match a dropped pack.
 */
import { useState } from 'react';
import { Check } from 'lucide-react';
import { moveChoice } from '../frame/focus';
import { useServices } from '../frame/services';
import { Sheet } from '../frame/Sheet';
import { loaderText } from '../format';
import { usePageState } from '../state/store';
import { initialDestination, kindLabel, readSmartDrop, type DropTarget } from './model';
import './imports.css';

function TargetEnd({ target, chosen }: { target: DropTarget; chosen: boolean }) {
  if (!target.compatible) return <span className="target-reason">{target.reason}</span>;
  if (chosen) return <Check className="target-check" size={18} aria-label="Chosen" />;
  return <span className="target-compatible">Compatible</span>;
}

export function SmartDropSheet() {
  const { store, frame } = useServices();
  const data = usePageState(store, (state) => state.sheetData);
  const inspecting = usePageState(store, (state) => state.importBusy);
  const drop = readSmartDrop(data);
  const [chosen, setChosen] = useState<string | null>(() => initialDestination(drop));
  const { targets, newGame } = drop;
  const anyCompatible = targets.some((target) => target.compatible);
  // The arrows move among the rows that can be chosen.
  const choosable = targets.filter((target) => target.compatible);
  const chosenAt = choosable.findIndex((target) => target.id === chosen);
  const tabStop = choosable[Math.max(chosenAt, 0)]?.id;
  const choose = (index: number) => {
    const target = choosable[index];
    if (target && !inspecting) setChosen(target.id);
  };

  return (
    <Sheet
      label={drop.title || 'Smart drop'}
      title={drop.title}
      eyebrow={`SMART DROP / ${kindLabel(drop.kind)}`}
      size="wide"
      actions={
        <>
          <button type="button" onClick={() => frame.closeSheet()}>
            Cancel
          </button>
          {newGame && (
            <button type="button" disabled={inspecting} onClick={() => void frame.createThenReview(newGame, drop.source)}>
              {`NEW GAME · ${newGame.version} · ${loaderText(newGame.loader)}`}
            </button>
          )}
          {!newGame && !anyCompatible && (
            <button type="button" onClick={() => frame.openSheet('install')}>
              Create a matching game
            </button>
          )}
          <button
            type="button"
            className="primary"
            disabled={chosen === null || inspecting}
            onClick={() => chosen !== null && void frame.reviewInto(chosen, drop.source)}
          >
            {inspecting ? 'Inspecting…' : 'Review import'}
          </button>
        </>
      }
    >
      <p className="page-lead">{anyCompatible ? 'Where should it go?' : 'None of your games can take this yet.'}</p>
      <div
        className="drop-targets"
        role="radiogroup"
        aria-label="Destination game"
        onKeyDown={(event) => moveChoice(event, '.drop-target-row:not([disabled])', chosenAt, choose)}
      >
        {targets.map((target) => {
          const isChosen = target.id === chosen && target.compatible;
          return (
            <button
              key={target.id}
              type="button"
              role="radio"
              className="drop-target-row"
              aria-checked={isChosen}
              disabled={!target.compatible || inspecting}
              tabIndex={target.id === tabStop ? 0 : -1}
              onClick={() => choose(choosable.indexOf(target))}
            >
              <span className="drop-target-text">
                <strong>{target.name}</strong>
                <span className="drop-target-line">{`${target.version} · ${loaderText(target.loader)}`}</span>
              </span>
              <TargetEnd target={target} chosen={isChosen} />
            </button>
          );
        })}
      </div>
      <p className="setting-note">Nothing changes until you confirm the review. A backup is made first.</p>
    </Sheet>
  );
}
