/**
 * Loads the page's lazily loaded views before a test file runs. A test that renders a page to a
 * string starts such a view's import and never waits for it; with the files sharing one module graph,
 * an import still on its way when its file ended was at times never answered, and the run then
 * stood still for the minute the worker gives a module request before it fails it (in about half
 * the runs). Loaded beforehand, the import is served from the module cache at once.
 */
await Promise.all([import('../skins/HomePlayer'), import('../skins/SkinStudio')]);
export {};
