/**
 * The Skins page: the studio, loaded on first opening as a chunk of its own.
 * A PNG dropped while the chunk still loads is kept and handed over.
 */
import { lazy, Suspense, useEffect, useState } from 'react';
import { SKIN_DROP_EVENT } from '../frame/frame-controller';
import type { SkinDrop } from './SkinStudio';

const SkinStudio = lazy(() => import('./SkinStudio'));

export const OPENING_TEXT = 'Opening skin studio…';

export function SkinsPage() {
  const [drop, setDrop] = useState<SkinDrop | null>(null);
  useEffect(() => {
    const onDrop = (event: Event) => {
      const path = (event as CustomEvent<unknown>).detail;
      if (typeof path === 'string') setDrop((last) => ({ path, serial: (last?.serial ?? 0) + 1 }));
    };
    window.addEventListener(SKIN_DROP_EVENT, onDrop);
    return () => window.removeEventListener(SKIN_DROP_EVENT, onDrop);
  }, []);
  return (
    <Suspense
      fallback={
        <div className="page">
          <p className="page-lead" role="status">
            {OPENING_TEXT}
          </p>
        </div>
      }
    >
      <SkinStudio drop={drop} />
    </Suspense>
  );
}
