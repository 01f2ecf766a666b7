import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { IMAGE_HOSTS } from './support/static-server';

const SHELL_CONFIG = fileURLToPath(new URL('../../src/lib/shell_config.cc', import.meta.url));

/** The https hosts of the window policy's img-src, with the C++ string pieces and named constants read in. */
function windowImageHosts(source: string): string[] {
  const constants = new Map([...source.matchAll(/const std::string (\w+) = "([^"]*)";/g)].map((match) => [match[1], match[2]]));
  const start = source.indexOf('"img-src');
  const end = source.indexOf('; "', start);
  const expression = source.slice(start, end);
  const text = expression.replace(/"\s*\+\s*(\w+)\s*\+\s*"/g, (_all, name: string) => ` ${constants.get(name) ?? name} `).replace(/"\s*"/g, '');
  return text.split(/\s+/).filter((token) => token.startsWith('https://'));
}

describe('the e2e server policy', () => {
  it('allows exactly the image hosts of the launcher window', () => {
    const hosts = windowImageHosts(readFileSync(SHELL_CONFIG, 'utf8'));
    expect(hosts).toContain('https://cdn.modrinth.com');
    expect(hosts).toContain('https://media.forgecdn.net');
    expect([...IMAGE_HOSTS].sort()).toEqual([...hosts].sort());
  });
});
