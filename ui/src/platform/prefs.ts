/**
 * The web view's local storage, as the page's local preferences use it. A
 * value that cannot be read reads as absent and a write that fails is
 * dropped, so a locked or full storage never breaks the page. The keys, their
 * values and their read rules are in settings/local-prefs.ts.
 */
export interface Prefs {
  /** The stored text; null when absent or unreadable. */
  get(key: string): string | null;
  /** Like `get`, but tells an unreadable storage (undefined) apart from an absent key (null). */
  read(key: string): string | null | undefined;
  set(key: string, value: string): void;
  remove(key: string): void;
}

export function createPrefs(storage: () => Storage): Prefs {
  const read = (key: string): string | null | undefined => {
    try {
      return storage().getItem(key);
    } catch {
      return undefined;
    }
  };
  return {
    get: (key) => read(key) ?? null,
    read,
    set(key, value) {
      try {
        storage().setItem(key, value);
      } catch {
        // Dropped on purpose: a preference that cannot be stored keeps its default.
      }
    },
    remove(key) {
      try {
        storage().removeItem(key);
      } catch {
        // Dropped on purpose, like a failed write.
      }
    },
  };
}
