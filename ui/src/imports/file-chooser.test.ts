import { describe, expect, it, vi } from 'vitest';
import { fakeBridge, testServices } from '../testing/fakes';
import { chooseImportSource } from './file-chooser';

describe('choosing an import source', () => {
  it('refuses outside the desktop window, without a dialog', async () => {
    const services = testServices(null);
    const drop = vi.spyOn(services.frame, 'handleDrop');
    await chooseImportSource(services, false);
    expect(services.store.get().banner).toBe('Choose files in the TOLM desktop app.');
    expect(drop).not.toHaveBeenCalled();
  });

  it.each([
    ['a chosen file is handled as a drop', '/home/player/sodium.jar', [[['/home/player/sodium.jar']]]],
    ['a dismissed dialog does nothing', null, []],
  ])('%s', async (_case, answer, drops) => {
    const native = fakeBridge(() => true);
    native.bridge.dialog.open = async () => answer;
    const services = testServices(native.bridge);
    const drop = vi.spyOn(services.frame, 'handleDrop').mockResolvedValue();
    await chooseImportSource(services, false);
    expect(drop.mock.calls).toEqual(drops);
    expect(services.store.get().banner).toBe('');
  });
});
