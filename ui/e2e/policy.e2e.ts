import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { IMAGE_HOSTS } from './support/static-server';

const SHELL_CONFIG = fileURLToPath(new URL('../../src/lib/shell_config.cc', import.meta.url));
const SERVICE_HOSTS = fileURLToPath(new URL('../../src/network/service_hosts.h', import.meta.url));

/** The music services' thumbnail hosts the policy adds from the native list, as the policy writes them. */
function musicImages(): string {
  const list = /kMusicThumbnailHosts = \{([^}]*)\}/.exec(readFileSync(SERVICE_HOSTS, 'utf8'))?.[1] ?? '';
  return [...list.matchAll(/"([^"]+)"/g)].map((found) => `https://${found[1]}`).join(' ');
}

/** The https hosts of the window policy's img-src, with the C++ string pieces and named constants read in. */
function windowImageHosts(source: string): string[] {
  const constants = new Map([...source.matchAll(/const std::string (\w+) = "([^"]*)";/g)].map((match) => [match[1], match[2]]));
  constants.set('music_images', musicImages());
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
