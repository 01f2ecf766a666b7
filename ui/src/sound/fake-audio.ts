/**
 * A recording stand-in for the Web Audio graph: enough of AudioContext for the
 * sound engine, with every started source kept so a test can end it.
 */

class FakeParam {
  value = 0;
  setValueAtTime() {}
  linearRampToValueAtTime() {}
  exponentialRampToValueAtTime() {}
  setTargetAtTime(value: number) {
    this.value = value;
  }
}

class FakeNode {
  disconnected = false;
  connect() {}
  disconnect() {
    this.disconnected = true;
  }
}

export class FakeSource extends FakeNode {
  frequency = new FakeParam();
  detune = new FakeParam();
  type = 'sine';
  buffer: unknown = null;
  loop = false;
  started = false;
  stopped = false;
  private ended: (() => void) | null = null;
  constructor(private readonly ctx: FakeAudioContext) {
    super();
  }
  start() {
    if (this.ctx.failStart) throw new Error('refused');
    this.started = true;
    this.ctx.started.push(this);
  }
  stop() {
    this.stopped = true;
  }
  addEventListener(_type: 'ended', listener: () => void) {
    this.ended = listener;
  }
  end() {
    this.ended?.();
  }
}

export class FakeAudioContext {
  state: 'running' | 'suspended' = 'running';
  currentTime = 0;
  sampleRate = 48_000;
  destination = new FakeNode();
  started: FakeSource[] = [];
  gains: Array<FakeNode & { gain: FakeParam }> = [];
  resumed = 0;
  /** When set, every source refuses to start. */
  failStart = false;

  resume() {
    this.resumed += 1;
    return Promise.resolve();
  }
  createGain() {
    const node = Object.assign(new FakeNode(), { gain: new FakeParam() });
    this.gains.push(node);
    return node;
  }
  createDynamicsCompressor() {
    return Object.assign(new FakeNode(), { threshold: new FakeParam(), ratio: new FakeParam() });
  }
  createDelay() {
    return Object.assign(new FakeNode(), { delayTime: new FakeParam() });
  }
  createBiquadFilter() {
    return Object.assign(new FakeNode(), { type: 'lowpass', frequency: new FakeParam(), Q: new FakeParam() });
  }
  createOscillator() {
    return new FakeSource(this);
  }
  createBufferSource() {
    return new FakeSource(this);
  }
  createBuffer(_channels: number, length: number, sampleRate: number) {
    const data = new Float32Array(length);
    return { sampleRate, length, getChannelData: () => data };
  }
  /** Ends every source started so far that has not ended. */
  endAll() {
    for (const source of this.started.splice(0)) source.end();
  }
}
