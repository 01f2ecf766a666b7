/**
 * The studio's 3-D player. It renders only when something changes; it runs
 * its frame loop only while it animates or turns with full motion and the
 * page showing, and for a short while after the user lets go of it so the
 * damping can settle.
 */
import { useEffect, useRef, useState } from 'react';
import { IdleAnimation, SkinViewer, WalkingAnimation } from 'skinview3d';
import { useServices } from '../frame/services';
import { useLatestRequest } from '../state/latest-request';
import type { Variant } from './skin-model';
import { textureAddress, useMotionState } from './viewer-support';

export const NO_WEBGL_TEXT = 'The 3D preview needs WebGL. Your texture can still be imported, saved and applied.';
export const BAD_TEXTURE_TEXT = 'This texture could not be shown. Choose another PNG.';
const SETTLE_MS = 1200;

export type ViewerMotion = 'idle' | 'walk' | 'wave';
export type Facing = 'front' | 'back';

export interface ViewerSettings {
  animate: boolean;
  turn: boolean;
  motion: ViewerMotion;
  facing: Facing;
  /** Counts the Front/Back/Reset presses, so pressing the same one again moves the camera again. */
  cameraSerial: number;
}

export function StudioViewer({ skin, variant, cape, settings }: { skin: string; variant: Variant; cape: string | null; settings: ViewerSettings }) {
  const { frame } = useServices();
  const canvas = useRef<HTMLCanvasElement>(null);
  const viewer = useRef<SkinViewer | null>(null);
  const settle = useRef<number | null>(null);
  const [failed, setFailed] = useState<'webgl' | 'texture' | null>(null);
  const [ready, setReady] = useState(false);
  const requests = useLatestRequest<'skin' | 'cape'>();
  const motion = useMotionState();
  const full = motion.mode === 'full' && !motion.paused;
  const looping = full && (settings.animate || settings.turn);
  const loopingRef = useRef(looping);
  loopingRef.current = looping;

  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    let created: SkinViewer;
    try {
      created = new SkinViewer({
        canvas: element,
        width: 380,
        height: 440,
        zoom: 0.86,
        fov: 42,
        pixelRatio: Math.min(window.devicePixelRatio || 1, 2),
        renderPaused: true,
      });
    } catch {
      setFailed('webgl');
      return;
    }
    created.camera.position.set(24, 8, 48);
    created.controls.enablePan = false;
    created.controls.minDistance = 30;
    created.controls.maxDistance = 100;
    created.controls.dampingFactor = 0.09;
    // Turns the camera towards the player from where it was placed.
    created.controls.update();
    created.autoRotateSpeed = 0.6;
    const draw = () => {
      if (created.renderPaused) created.render();
    };
    const onStart = () => {
      if (settle.current !== null) window.clearTimeout(settle.current);
      settle.current = null;
      if (created.controls.enableDamping) created.renderPaused = false;
    };
    const onEnd = () => {
      if (!created.controls.enableDamping) return;
      settle.current = window.setTimeout(() => {
        settle.current = null;
        created.renderPaused = !loopingRef.current;
      }, SETTLE_MS);
    };
    created.controls.addEventListener('change', draw);
    created.controls.addEventListener('start', onStart);
    created.controls.addEventListener('end', onEnd);
    viewer.current = created;
    setReady(true);
    return () => {
      if (settle.current !== null) window.clearTimeout(settle.current);
      created.dispose();
      viewer.current = null;
    };
  }, []);

  useEffect(() => {
    const live = requests.begin('skin');
    const current = viewer.current;
    if (!ready || !current) return;
    const address = textureAddress(skin);
    current
      .loadSkin(address.url, { model: variant === 'slim' ? 'slim' : 'default' })
      .then(
        () => {
          if (!live()) return;
          setFailed(null);
          current.render();
        },
        () => live() && setFailed('texture'),
      )
      .finally(address.revoke);
  }, [ready, skin, variant, requests]);

  useEffect(() => {
    const live = requests.begin('cape');
    const current = viewer.current;
    if (!ready || !current) return;
    if (cape === null) {
      current.loadCape(null);
      current.render();
      return;
    }
    const address = textureAddress(cape);
    current
      .loadCape(address.url)
      .then(
        () => live() && current.render(),
        () => {},
      )
      .finally(address.revoke);
  }, [ready, cape, requests]);

  useEffect(() => {
    const current = viewer.current;
    if (!ready || !current) return;
    current.controls.enableDamping = motion.mode === 'full';
    current.autoRotate = settings.turn;
    current.animation = settings.animate ? (settings.motion === 'walk' ? new WalkingAnimation() : new IdleAnimation()) : null;
    current.renderPaused = !looping;
    current.render();
  }, [ready, looping, motion.mode, settings.animate, settings.turn, settings.motion]);

  useEffect(() => {
    const current = viewer.current;
    if (!ready || !current || settings.cameraSerial === 0) return;
    current.playerWrapper.rotation.y = settings.facing === 'back' ? Math.PI : 0;
    current.camera.position.set(0, 0, 68);
    current.controls.update();
    current.render();
  }, [ready, settings.facing, settings.cameraSerial]);

  if (failed === 'webgl') {
    return (
      <div className="studio-viewer studio-viewer-failed">
        <p>{NO_WEBGL_TEXT}</p>
      </div>
    );
  }
  return (
    <div className="studio-viewer">
      <canvas ref={canvas} aria-label="3D skin preview" hidden={failed === 'texture'} />
      {failed === 'texture' && (
        <div className="studio-viewer-failed">
          <p>{BAD_TEXTURE_TEXT}</p>
          <img className="studio-texture" src={skin} alt="The texture as a flat image" />
          <button type="button" onClick={() => frame.openSheet('report')}>
            Report this
          </button>
        </div>
      )}
    </div>
  );
}
