/**
 * An account's Minecraft head: the stored picture at once, then whatever
 * `accountSkin` answers whenever the account or its check time changes. The
 * picture reaches the style only as a PNG data URL; anything else shows the
 * initials.
 */
import { UserRound } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useServices } from '../frame/services';
import { accountSkinPref, isPngDataUrl, readPref, writePref } from '../settings/local-prefs';
import { useLatestRequest } from '../state/latest-request';
import type { Account } from '../state/snapshot';
import { headGeometry, initialsOf } from './account-view';
import './accounts.css';

/** The stored picture of an account, kept current by `accountSkin`; null for none. */
export function useAccountSkin(account: Account | null): string | null {
  const { prefs, controller } = useServices();
  const id = account?.id ?? null;
  const verified = account?.verified ?? null;
  const [skin, setSkin] = useState<string | null>(() => (id ? readPref(prefs, accountSkinPref(id)) : null));
  const requests = useLatestRequest();

  useEffect(() => {
    const live = requests.begin();
    if (id === null) {
      setSkin(null);
      return;
    }
    const pref = accountSkinPref(id);
    setSkin(readPref(prefs, pref));
    if (!controller.desktop) return;
    controller.callOp('accountSkin', { id }).then(
      (reply) => {
        if (!live()) return;
        const picture = isPngDataUrl(reply) ? reply : null;
        try {
          writePref(prefs, pref, picture);
        } catch {
          // A picture the storage cannot hold is simply not kept.
        }
        setSkin(picture);
      },
      () => {},
    );
  }, [id, verified, prefs, controller, requests]);

  return skin;
}

export function AccountHead({ account, size }: { account: Account | null; size: 30 | 36 | 64 }) {
  const skin = useAccountSkin(account);
  if (!account) {
    return (
      <span className="account-head account-head-empty" style={{ width: size, height: size }} aria-hidden="true">
        <UserRound size={Math.round(0.55 * size)} />
      </span>
    );
  }
  if (!skin) {
    return (
      <span className="account-head account-head-initials" style={{ width: size, height: size, fontSize: Math.round(size * 0.4) }} aria-hidden="true">
        {initialsOf(account.name)}
      </span>
    );
  }
  const head = headGeometry(size);
  const picture = `url("${skin}")`;
  return (
    <span className="account-head" style={{ width: size, height: size }}>
      <span
        className="account-head-face"
        role="img"
        aria-label={`${account.name}'s Minecraft head`}
        data-square={head.square}
        style={{
          width: head.square,
          height: head.square,
          backgroundImage: `${picture}, ${picture}`,
          backgroundSize: `${head.backgroundWidth}px auto`,
          backgroundPosition: `${head.hat[0]}px ${head.hat[1]}px, ${head.face[0]}px ${head.face[1]}px`,
          backgroundRepeat: 'no-repeat',
        }}
      />
    </span>
  );
}
