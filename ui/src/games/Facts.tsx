import './games.css';

/** A grid of labelled facts: a title above each value. */
export function Facts({ rows, className = '' }: { rows: ReadonlyArray<readonly [title: string, value: string]>; className?: string }) {
  return (
    <dl className={`facts ${className}`.trim()}>
      {rows.map(([title, value]) => (
        <div key={title}>
          <dt>{title}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}
