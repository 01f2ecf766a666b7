/** A look's front faces drawn flat into a 16 × 32 canvas, without smoothing. */
import { useEffect, useRef } from 'react';
import { useLatestRequest } from '../state/latest-request';
import { thumbnailParts, type Variant } from './skin-model';

export function Thumbnail({ image, variant }: { image: string; variant: Variant }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const requests = useLatestRequest();
  useEffect(() => {
    const live = requests.begin();
    const element = canvas.current;
    const context = element?.getContext('2d');
    if (!element || !context) return;
    const picture = new Image();
    picture.onload = () => {
      if (!live()) return;
      const scale = picture.naturalWidth / 64;
      context.clearRect(0, 0, 16, 32);
      context.imageSmoothingEnabled = false;
      for (const { rect, mirrored } of thumbnailParts(picture.naturalWidth, picture.naturalHeight, variant)) {
        const [sx, sy, w, h, tx, ty] = rect;
        context.save();
        if (mirrored) {
          context.translate(tx + w, ty);
          context.scale(-1, 1);
        } else {
          context.translate(tx, ty);
        }
        context.drawImage(picture, sx * scale, sy * scale, w * scale, h * scale, 0, 0, w, h);
        context.restore();
      }
    };
    picture.src = image;
  }, [image, variant, requests]);
  return <canvas ref={canvas} className="studio-thumbnail" width={16} height={32} aria-hidden="true" />;
}
