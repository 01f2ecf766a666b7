/** Settings › Integrations: the content sources, and the CurseForge key that connects CurseForge. */
import { useEffect, useState } from 'react';
import { Loader2 } from 'lucide-react';
import { useServices } from '../frame/services';
import { PLATFORM_TEXTS } from '../platform/texts';
import { useLatestRequest } from '../state/latest-request';
import { messageOf } from './model';

interface ProviderStatus {
  modrinth: boolean;
  curseforge: boolean;
}

function statusOf(reply: unknown): ProviderStatus {
  const record = (typeof reply === 'object' && reply !== null ? reply : {}) as Partial<ProviderStatus>;
  return { modrinth: true, curseforge: record.curseforge === true };
}

export function IntegrationsSection() {
  const { controller, store } = useServices();
  const [status, setStatus] = useState<ProviderStatus>({ modrinth: true, curseforge: false });
  const requests = useLatestRequest();
  const [key, setKey] = useState('');
  const [running, setRunning] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    const live = requests.begin();
    controller.callOp('discoverProviders').then(
      (reply) => live() && setStatus(statusOf(reply)),
      () => {},
    );
  }, [controller, requests]);

  const send = async (text: string) => {
    setRunning(true);
    setError('');
    try {
      const reply = await controller.callOp('setCurseforgeKey', { key: text });
      setStatus(statusOf(reply));
      setKey('');
      store.update({ integrationsSerial: store.get().integrationsSerial + 1 });
      controller.showToast(text === '' ? 'CurseForge key removed.' : "CurseForge connected. It's now a source in Discover.");
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setRunning(false);
    }
  };

  return (
    <section className="settings-section">
      <header className="section-head">
        <h2>Where mods come from.</h2>
        <p>Discover searches these sources. Every file is checksum-verified and opened before it reaches a game.</p>
      </header>
      <div className="setting-row">
        <div className="setting-text">
          <h3 className="setting-title">Modrinth</h3>
          <p className="setting-note">Mods, modpacks, resource packs and shaders. No account needed. Update checks use Modrinth too.</p>
        </div>
        <span className="setting-status">Connected</span>
      </div>
      <div className="setting-row">
        <div className="setting-text">
          <h3 className="setting-title">CurseForge</h3>
          <p className="setting-note">{PLATFORM_TEXTS.curseforgeKeyNote}</p>
        </div>
        <span className="setting-status">{status.curseforge ? 'Connected' : 'Not connected'}</span>
      </div>
      <form
        className="integrations-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (!running && key.trim() !== '') void send(key);
        }}
      >
        <input
          type="password"
          aria-label="CurseForge API key"
          placeholder={status.curseforge ? 'Replace the saved key' : 'Paste a CurseForge API key'}
          autoComplete="off"
          spellCheck={false}
          value={key}
          onChange={(event) => setKey(event.target.value)}
        />
        <button type="submit" disabled={running || key.trim() === ''}>
          Connect
        </button>
        {status.curseforge && (
          <button type="button" disabled={running} onClick={() => void send('')}>
            Disconnect
          </button>
        )}
        {running && <Loader2 size={14} className="spin" aria-label="Working" />}
        {error && <p role="alert">{error}</p>}
      </form>
    </section>
  );
}
