/**
 * The turning player on the selected game's banner: the account's skin (or
 * Steve), a wave when first shown and on double-click, a walk at each launch.
 * It animates only with full motion and the Home scene running; otherwise it
 * draws one still frame. Without WebGL it shows nothing.
 */
import { useEffect, useRef, useState } from 'react';
import { IdleAnimation, SkinViewer, WalkingAnimation, WaveAnimation, type PlayerAnimation } from 'skinview3d';
import { useAccountSkin } from '../accounts/AccountHead';
import { useServices } from '../frame/services';
import { useLatestRequest } from '../state/latest-request';
import { selectedAccountOf } from '../state/snapshot';
import { usePageState } from '../state/store';
import { FALLBACK_SKIN } from './skin-model';
import { textureAddress, useMotionState } from './viewer-support';
import './home-player.css';

function timed(animation: PlayerAnimation, speed: number): PlayerAnimation {
  animation.speed = speed;
  return animation;
}

export default function HomePlayer() {
  const { store } = useServices();
  const account = usePageState(store, (state) => selectedAccountOf(state.snapshot));
  const launchSignal = usePageState(store, (state) => state.launchSignal);
  const skin = useAccountSkin(account) ?? FALLBACK_SKIN;
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const viewer = useRef<SkinViewer | null>(null);
  const back = useRef<number | null>(null);
  const [failed, setFailed] = useState(false);
  const [ready, setReady] = useState(false);
  const requests = useLatestRequest();
  const motion = useMotionState();
  const moving = motion.mode === 'full' && !motion.paused;
  const movingRef = useRef(moving);
  movingRef.current = moving;

  useEffect(() => {
    const element = canvas.current;
    const holder = box.current;
    if (!element || !holder) return;
    let created: SkinViewer;
    try {
      created = new SkinViewer({
        canvas: element,
        width: holder.clientWidth || 280,
        height: holder.clientHeight || 360,
        zoom: 0.74,
        fov: 38,
        pixelRatio: Math.min(window.devicePixelRatio || 1, 2),
        renderPaused: true,
      });
    } catch {
      setFailed(true);
      return;
    }
    created.background = null;
    created.camera.position.set(-20, 3, 62);
    created.controls.enableZoom = false;
    created.controls.enablePan = false;
    // Turns the camera towards the player from where it was placed.
    created.controls.update();
    created.playerObject.rotation.y = 0.32;
    const draw = () => {
      if (created.renderPaused) created.render();
    };
    created.controls.addEventListener('change', draw);
    viewer.current = created;
    setReady(true);
    return () => {
      if (back.current !== null) window.clearTimeout(back.current);
      created.dispose();
      viewer.current = null;
    };
  }, []);

  /** Plays `animation` for `ms`, then idles. */
  const play = (animation: PlayerAnimation, ms: number) => {
    const current = viewer.current;
    if (!current) return;
    if (back.current !== null) window.clearTimeout(back.current);
    current.animation = animation;
    back.current = window.setTimeout(() => {
      back.current = null;
      if (viewer.current) viewer.current.animation = new IdleAnimation();
    }, ms);
  };

  useEffect(() => {
    if (ready) play(timed(new WaveAnimation('right'), 1.1), 2600);
  }, [ready]);

  const firstSignal = useRef(launchSignal);
  useEffect(() => {
    if (ready && launchSignal !== firstSignal.current) play(timed(new WalkingAnimation(), 1.4), 1800);
  }, [ready, launchSignal]);

  useEffect(() => {
    const current = viewer.current;
    if (!ready || !current) return;
    current.renderPaused = !moving;
    current.render();
  }, [ready, moving]);

  useEffect(() => {
    const live = requests.begin();
    const current = viewer.current;
    if (!ready || !current) return;
    const load = (source: string) => {
      const address = textureAddress(source);
      return current.loadSkin(address.url).finally(address.revoke);
    };
    load(skin)
      .catch(() => (live() && skin !== FALLBACK_SKIN ? load(FALLBACK_SKIN) : undefined))
      .then(
        () => live() && current.render(),
        () => {},
      );
  }, [ready, skin, requests]);

  if (failed) return null;
  return (
    <div
      ref={box}
      className="home-player"
      title="Drag to turn · double-click to wave"
      onDoubleClick={() => play(timed(new WaveAnimation('right'), 1.1), 2400)}
    >
      <canvas ref={canvas} aria-hidden="true" />
    </div>
  );
}
