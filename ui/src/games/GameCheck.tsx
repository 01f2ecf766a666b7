/** Settings › About: the read-only check of the selected game's files, Java and disk. */
import { useState } from 'react';
import { useServices } from '../frame/services';
import { selectedGameOf } from '../state/snapshot';
import { usePageState } from '../state/store';
import { checkRowText, readCheckRows, type CheckRow } from './details';

export function GameCheck() {
  const { store, controller } = useServices();
  const game = usePageState(store, (state) => selectedGameOf(state.snapshot));
  const [rows, setRows] = useState<CheckRow[]>([]);
  const [checking, setChecking] = useState(false);

  const check = async () => {
    if (!game) return;
    setChecking(true);
    const reply = await controller.runOp('doctor', { id: game.id });
    setChecking(false);
    // A failure went to the banner; the last list stays.
    if (reply !== undefined) setRows(readCheckRows(reply));
  };

  return (
    <section className="game-check" aria-labelledby="game-check-title">
      <h3 id="game-check-title" className="setting-title">
        Check selected game
      </h3>
      <p className="setting-note">
        Read-only checks for files, JAR structure, managed Java and available space. GPU drivers and network access are not tested here.
      </p>
      <div className="button-row">
        <button type="button" disabled={!controller.desktop || !game || checking} onClick={() => void check()}>
          {checking ? 'Checking game…' : 'Check game'}
        </button>
      </div>
      {rows.length > 0 && (
        <ul className="check-rows" aria-label="Check results">
          {rows.map((row, index) => (
            <li key={`${row.code}-${index}`} className={row.ok ? 'check-pass' : 'check-attention'}>
              {checkRowText(row)}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
