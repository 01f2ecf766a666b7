export function App() {
  return (
    <main className="app">
      <h1>TOLM</h1>
    </main>
  );
}
