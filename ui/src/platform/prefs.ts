/**
 * The page's local preferences (keys beginning with `tolm_`) in the web view's
 * local storage. A value that cannot be read reads as absent and a write that
 * fails is dropped, so a locked or full storage never breaks the page.
 */
export interface Prefs {
  get(key: string): string | null;
  set(key: string, value: string): void;
}

export function createPrefs(storage: () => Storage): Prefs {
  return {
    get(key) {
      try {
        return storage().getItem(key);
      } catch {
        return null;
      }
    },
    set(key, value) {
      try {
        storage().setItem(key, value);
      } catch {
        // Dropped on purpose: a preference that cannot be stored keeps its default.
      }
    },
  };
}
