/** The generated pixel landscape of a game, as an SVG that scales with its box; `animated` lets its clouds drift. */
import { useMemo } from 'react';
import { LOCAL_PREFS, readPref } from '../settings/local-prefs';
import type { Prefs } from '../platform/prefs';
import { landscape, LANDSCAPE_HEIGHT, LANDSCAPE_WIDTH, timeOfHour } from './landscape';

export function Landscape({ seed, prefs, className = '', animated = false }: { seed: string; prefs: Prefs; className?: string; animated?: boolean }) {
  const biome = readPref(prefs, LOCAL_PREFS.sceneBiome);
  const chosenTime = readPref(prefs, LOCAL_PREFS.sceneTime);
  const time = chosenTime === 'auto' ? timeOfHour(new Date().getHours()) : chosenTime;
  const pixels = useMemo(() => landscape(seed, biome, time), [seed, biome, time]);
  return (
    <svg
      className={`landscape ${className}`.trim()}
      viewBox={`0 0 ${LANDSCAPE_WIDTH} ${LANDSCAPE_HEIGHT}`}
      preserveAspectRatio="xMidYMax slice"
      shapeRendering="crispEdges"
      aria-hidden="true"
    >
      {pixels
        .filter((pixel) => !pixel.cloud)
        .map((pixel, index) => (
          <rect key={index} x={pixel.x} y={pixel.y} width={pixel.w} height={pixel.h} fill={pixel.fill} />
        ))}
      <g className={animated ? 'landscape-clouds drifting' : 'landscape-clouds'}>
        {pixels
          .filter((pixel) => pixel.cloud)
          .map((pixel, index) => (
            <rect key={index} x={pixel.x} y={pixel.y} width={pixel.w} height={pixel.h} fill={pixel.fill} />
          ))}
      </g>
    </svg>
  );
}
