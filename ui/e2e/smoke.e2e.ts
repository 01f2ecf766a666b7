import { describe, expect, it } from 'vitest';
import { NO_PROBLEMS, openPage } from './support/page';

describe('built page', () => {
  it('shows the TOLM heading without errors or policy violations', async () => {
    const { page, problems } = await openPage('/');

    await page.getByRole('heading', { level: 1, name: 'TOLM' }).waitFor({ state: 'visible' });
    expect(await page.title()).toBe('TOLM');
    expect(problems).toEqual(NO_PROBLEMS);
  });

  it('is served under a policy that really refuses inline scripts', async () => {
    // Without this, a server that forgot the policy header would let the
    // check above pass no matter what the build emitted.
    const { page, problems } = await openPage('/');

    const ran = await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'document.body.dataset.inlineRan = "yes";';
      document.head.append(script);
      return document.body.dataset.inlineRan === 'yes';
    });

    expect(ran).toBe(false);
    await expect.poll(() => problems.cspViolations.length).toBeGreaterThan(0);
    expect(problems.cspViolations[0]).toContain('script-src');
  });
});
