/**
 * The visualizer: the live spectrum of the file that plays (drawn at most about
 * 32 times a second, never while the window is hidden, and not at all once the
 * bars have settled), or an ambient animation that follows play and pause.
 */
import { useEffect, useRef } from 'react';
import type { MusicVisualizer } from '../settings/local-prefs';
import { ambientBar, bandLevels, frameStep, stepLevels } from './visualizer';

export const BARS = { strip: 28, sideFull: 26, sideCompact: 9, dock: 18, fileStage: 44, other: 24 } as const;

interface Props {
  mode: MusicVisualizer;
  bars: number;
  playing: boolean;
  /** The file player's analyser; the live spectrum needs it. */
  analyser: AnalyserNode | null;
  tag?: boolean;
}

function drawBars(canvas: HTMLCanvasElement, levels: readonly number[]): void {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.round(canvas.clientWidth * ratio);
  const height = Math.round(canvas.clientHeight * ratio);
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) return;
  context.clearRect(0, 0, width, height);
  context.fillStyle = getComputedStyle(canvas).color;
  const slot = width / Math.max(1, levels.length);
  const barWidth = Math.max(2, Math.min(4, 0.42 * slot));
  levels.forEach((level, index) => {
    const barHeight = Math.max(barWidth, level * height);
    const x = index * slot + (slot - barWidth) / 2;
    const y = (height - barHeight) / 2;
    context.globalAlpha = 0.3 + 0.7 * Math.min(1, 1.4 * level);
    context.beginPath();
    if (typeof context.roundRect === 'function') context.roundRect(x, y, barWidth, barHeight, barWidth / 2);
    else context.rect(x, y, barWidth, barHeight);
    context.fill();
  });
  context.globalAlpha = 1;
}

function LiveSpectrum({ bars, playing, analyser }: { bars: number; playing: boolean; analyser: AnalyserNode }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const sounding = useRef(playing);
  sounding.current = playing;
  const wake = useRef<() => void>(() => {});

  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    let levels = new Array<number>(bars).fill(0);
    const bins = new Uint8Array(analyser.frequencyBinCount);
    let last: number | null = null;
    let frame = 0;
    let settledFrames = 0;
    const tick = (now: number) => {
      frame = 0;
      if (document.visibilityState === 'hidden') {
        last = null;
        return;
      }
      const dt = frameStep(last, now);
      if (dt === null) {
        frame = requestAnimationFrame(tick);
        return;
      }
      last = now;
      let targets: number[];
      if (sounding.current) {
        analyser.getByteFrequencyData(bins);
        targets = bandLevels(bins, analyser.context.sampleRate, bars);
      } else {
        targets = new Array<number>(bars).fill(0);
      }
      const step = stepLevels(levels, targets, dt);
      levels = step.levels;
      drawBars(element, levels);
      element.dataset.drawn = String(Number(element.dataset.drawn ?? '0') + 1);
      settledFrames = step.moved ? 0 : settledFrames + 1;
      // One more frame after the last movement, then nothing until the sound moves again.
      if (settledFrames < 2 || sounding.current) frame = requestAnimationFrame(tick);
      element.dataset.settled = frame === 0 ? 'true' : 'false';
    };
    wake.current = () => {
      if (frame === 0) frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    document.addEventListener('visibilitychange', wake.current);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('visibilitychange', wake.current);
    };
  }, [analyser, bars]);

  useEffect(() => wake.current(), [playing]);

  return <canvas ref={canvas} className="viz-canvas" role="img" aria-label={playing ? 'Playing. Live spectrum.' : 'Paused'} />;
}

function Ambient({ bars, playing }: { bars: number; playing: boolean }) {
  return (
    <span className={playing ? 'viz-ambient viz-playing' : 'viz-ambient'} role="img" aria-label={playing ? 'Playing. Ambient animation: it follows play and pause, not the sound.' : 'Paused'}>
      {Array.from({ length: bars }, (_, index) => {
        const bar = ambientBar(index);
        return (
          <span
            key={index}
            className="viz-bar"
            style={{ animationDuration: `${bar.duration}s`, animationDelay: `${bar.delay}s`, ['--viz-low' as string]: String(bar.low) }}
          />
        );
      })}
    </span>
  );
}

export function Visualizer({ mode, bars, playing, analyser, tag = false }: Props) {
  if (mode === 'off') return null;
  const live = mode === 'spectrum' && analyser !== null;
  return (
    <span className="viz">
      {live ? <LiveSpectrum bars={bars} playing={playing} analyser={analyser} /> : <Ambient bars={mode === 'minimal' ? 5 : bars} playing={playing} />}
      {tag &&
        (live ? (
          <span className="chip" title="Live spectrum of the file that's playing">
            Live
          </span>
        ) : (
          <span className="chip" title="Ambient animation: it follows play and pause, not the sound">
            Ambient
          </span>
        ))}
    </span>
  );
}
