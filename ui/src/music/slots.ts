/**
 * The places where YouTube's frame may be shown, each with its priority while
 * it exists: the Music page's stage (2), the side player (1), the dock (0).
 * The frame host follows the highest one that is attached and displayed.
 */
import { useCallback, useEffect, useRef } from 'react';

export const SLOT_PRIORITY = { page: 2, sidebar: 1, dock: 0 } as const;
export type SlotName = keyof typeof SLOT_PRIORITY;

export interface Slot {
  name: SlotName;
  element: HTMLElement;
}

type Listener = () => void;

export class SlotRegistry {
  private readonly slots = new Map<SlotName, HTMLElement>();
  private readonly listeners = new Set<Listener>();

  set(name: SlotName, element: HTMLElement | null): void {
    if (element) this.slots.set(name, element);
    else this.slots.delete(name);
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** The slot of the highest priority whose element is attached and displayed; null for none. */
  target(): Slot | null {
    let best: Slot | null = null;
    for (const [name, element] of this.slots) {
      if (!element.isConnected || element.getClientRects().length === 0) continue;
      if (!best || SLOT_PRIORITY[name] > SLOT_PRIORITY[best.name]) best = { name, element };
    }
    return best;
  }
}

/** A ref for a slot's element, registered while it is mounted. */
export function useSlot(registry: SlotRegistry, name: SlotName): (element: HTMLElement | null) => void {
  const current = useRef<HTMLElement | null>(null);
  useEffect(() => () => registry.set(name, null), [registry, name]);
  return useCallback(
    (element: HTMLElement | null) => {
      if (current.current === element) return;
      current.current = element;
      registry.set(name, element);
    },
    [registry, name],
  );
}
