import { useEffect, type RefObject } from 'react';

/** While `open`, a pointer press outside `root` calls `onOutside` (a popup closing itself). */
export function usePressOutside(root: RefObject<HTMLElement | null>, open: boolean, onOutside: () => void): void {
  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) onOutside();
    };
    document.addEventListener('pointerdown', onPress);
    return () => document.removeEventListener('pointerdown', onPress);
  }, [root, open, onOutside]);
}
