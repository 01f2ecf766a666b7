/** The command palette: search the page's actions and the library's games, then run one. */
import { useMemo, useState } from 'react';
import { usePageState } from '../state/store';
import { EmptyNote } from './controls';
import { moveListFocus } from './focus';
import { filterEntries, paletteEntries } from './palette';
import { useServices } from './services';
import { Sheet } from './Sheet';

export function Palette() {
  const { store, frame } = useServices();
  const query = usePageState(store, (state) => state.paletteQuery);
  const snapshot = usePageState(store, (state) => state.snapshot);
  const shown = useMemo(() => filterEntries(paletteEntries(snapshot), query), [snapshot, query]);
  // While the field has focus, Enter runs the first entry shown, which is marked so; in the list it runs the focused one.
  const [inField, setInField] = useState(true);

  return (
    <Sheet label="Search actions and games" title="Search actions and games" eyebrow="Ctrl+K" size="wide" top>
      <div className="palette-search">
        <input
          type="search"
          data-autofocus=""
          className="palette-input"
          aria-label="Search actions and games"
          placeholder="Search TOLM's actions and your games"
          value={query}
          onFocus={() => setInField(true)}
          onBlur={() => setInField(false)}
          onChange={(event) => store.update({ paletteQuery: event.currentTarget.value })}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && shown[0]) {
              event.preventDefault();
              frame.runPaletteEntry(shown[0]);
            } else if (event.key === 'ArrowDown') {
              // From the field into the list, where the arrows move on.
              event.preventDefault();
              document.querySelector<HTMLElement>('.palette-entry')?.focus();
            }
          }}
        />
        <kbd className="palette-hint">Esc</kbd>
      </div>
      <ul className="palette-list" aria-label="Actions and games" onKeyDown={(event) => moveListFocus(event, '.palette-entry')}>
        {shown.map((entry, index) => (
          <li key={entry.key}>
            <button
              type="button"
              className="palette-entry"
              data-enter={inField && index === 0 ? 'true' : undefined}
              onClick={() => frame.runPaletteEntry(entry)}
            >
              <span>{entry.name}</span>
              {entry.hint && <kbd>{entry.hint}</kbd>}
            </button>
          </li>
        ))}
      </ul>
      {shown.length === 0 && <EmptyNote>{`Nothing matches “${query.trim()}”. Try a game's name or an action such as Settings.`}</EmptyNote>}
    </Sheet>
  );
}
