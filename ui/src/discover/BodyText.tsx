/** A project's long description, built as elements from its blocks; every provider text is a text node. */
import type { Span } from './body';
import { parseBody } from './body';

function Spans({ spans }: { spans: Span[] }) {
  return (
    <>
      {spans.map((span, index) =>
        span.kind === 'bold' ? (
          <strong key={index}>{span.text}</strong>
        ) : span.kind === 'code' ? (
          <code key={index}>{span.text}</code>
        ) : (
          <span key={index}>{span.text}</span>
        ),
      )}
    </>
  );
}

export function BodyText({ body }: { body: string | null | undefined }) {
  const blocks = parseBody(body);
  return (
    <div className="discover-body">
      {blocks.map((block, index) => {
        switch (block.kind) {
          case 'image':
            return <img key={index} src={block.src} alt="" loading="lazy" referrerPolicy="no-referrer" />;
          case 'rule':
            return <hr key={index} />;
          case 'heading':
            return block.level === 2 ? (
              <h3 key={index}>
                <Spans spans={block.spans} />
              </h3>
            ) : (
              <h4 key={index}>
                <Spans spans={block.spans} />
              </h4>
            );
          case 'list':
            return (
              <ul key={index}>
                {block.items.map((item, at) => (
                  <li key={at}>
                    <Spans spans={item} />
                  </li>
                ))}
              </ul>
            );
          case 'paragraph':
            return (
              <p key={index}>
                <Spans spans={block.spans} />
              </p>
            );
        }
      })}
    </div>
  );
}
