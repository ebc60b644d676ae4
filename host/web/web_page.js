// The page around the program: the canvas, the start overlay, the end
// page, the on-screen keys, the printout, the speaker through Web Audio,
// a bad setting's line, and window.prismatollo for tests and tools. The
// program calls these from host/web/web_host.cpp.
var Page = (() => {
  const byId = (id) => document.getElementById(id);
  const stage = byId('stage');
  const canvas = byId('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d', {alpha: false});
  const whole = document.createElement('canvas');
  const wholeContext = whole.getContext('2d', {alpha: false});
  const kStates = ['waiting-to-start', 'running', 'ended'];
  const kNewsInput = 1, kNewsResize = 2, kNewsStart = 4, kNewsPlayAgain = 8;
  const kSoundLeadSeconds = 0.01;  // room for the audio thread to pick a buffer up
  let news = 0;
  let resolveWait = null;
  let waitTimer = 0;
  let wantSound = false;
  let audio = null;
  let audioEnd = 0;
  let sounding = [];
  let printed = [];
  let saveUrl = null;
  let drawn = false;

  function fit(target, width, height) {
    if (target.width !== width) target.width = width;
    if (target.height !== height) target.height = height;
  }

  function show(element, on) {
    element.hidden = !on;
  }

  function startGesture(event) {
    if (page.state !== 'waiting-to-start' || byId('start').hidden) return;
    event.preventDefault();
    // Browsers let sound start only in a key press or a tap.
    if (wantSound && audio === null) {
      try {
        audio = new AudioContext();
        if (audio.destination.maxChannelCount === 0) throw new Error('no output channels');
        audio.resume();
      } catch (error) {
        console.warn('prismatollo: no audio output (' + error.message + '); playing silent');
        audio = null;
      }
    }
    show(byId('start'), false);
    page.wake(kNewsStart);
  }

  function typeNamed(name) {
    const room = 16;
    const address = _malloc(room);
    stringToUTF8(name, address, room);
    _prismatollo_type_named(address);
    _free(address);
  }

  function printOrderForm() {
    const text = String.fromCharCode.apply(null, printed);
    byId('printout').textContent = text;
    if (saveUrl !== null) URL.revokeObjectURL(saveUrl);
    saveUrl = URL.createObjectURL(new Blob([new Uint8Array(printed)], {type: 'text/plain'}));
    byId('save').href = saveUrl;
    show(byId('save'), true);
    show(byId('dock'), true);
    setTimeout(() => window.print(), 0);
  }

  const page = {
    state: 'waiting-to-start',
    exitStatus: null,
    seedClock: null,
    firstFrameMs: null,

    setState(state, exitStatus) {
      page.state = kStates[state];
      page.exitStatus = page.state === 'ended' ? exitStatus : null;
    },

    timeOfDayHundredths() {
      const now = new Date();
      return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
          Math.floor(now.getMilliseconds() / 10);
    },

    // Resolves with the news since the last wait, at once when there is
    // some, else when news comes or `timeoutMs` has passed (never when
    // negative).
    wait(timeoutMs) {
      return new Promise((resolve) => {
        if (news !== 0) {
          const had = news;
          news = 0;
          resolve(had);
          return;
        }
        resolveWait = resolve;
        if (timeoutMs >= 0) waitTimer = setTimeout(() => page.wake(0), timeoutMs);
      });
    },

    wake(bit) {
      news |= bit;
      if (resolveWait === null) return;
      clearTimeout(waitTimer);
      const resolve = resolveWait;
      resolveWait = null;
      const had = news;
      news = 0;
      resolve(had);
    },

    outputSize() {
      const ratio = window.devicePixelRatio || 1;
      return [Math.floor(stage.clientWidth * ratio), Math.floor(stage.clientHeight * ratio)];
    },

    // The mode's pixels at `width` x `height`, enlarged without smoothing
    // to the whole multiple `wholeWidth` x `wholeHeight`, then filtered
    // linearly to the picture's size in device pixels.
    draw(address, width, height, wholeWidth, wholeHeight, pictureWidth, pictureHeight) {
      fit(source, width, height);
      fit(whole, wholeWidth, wholeHeight);
      fit(canvas, pictureWidth, pictureHeight);
      const ratio = window.devicePixelRatio || 1;
      canvas.style.width = pictureWidth / ratio + 'px';
      canvas.style.height = pictureHeight / ratio + 'px';
      const bytes = new Uint8ClampedArray(HEAPU8.buffer, address, width * height * 4);
      sourceContext.putImageData(new ImageData(bytes, width, height), 0, 0);
      wholeContext.imageSmoothingEnabled = false;
      wholeContext.drawImage(source, 0, 0, wholeWidth, wholeHeight);
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = 'low';  // linear, as a GPU's texture filter
      context.drawImage(whole, 0, 0, pictureWidth, pictureHeight);
      if (!drawn) {
        drawn = true;
        requestAnimationFrame(() => {
          page.firstFrameMs = performance.now();
        });
      }
    },

    startSound() {
      return audio !== null ? audio.sampleRate : 0;
    },

    playSamples(address, count) {
      if (audio === null) return;
      const buffer = audio.createBuffer(1, count, audio.sampleRate);
      buffer.copyToChannel(HEAPF32.subarray(address >> 2, (address >> 2) + count), 0);
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      const at = Math.max(audio.currentTime + kSoundLeadSeconds, audioEnd);
      source.start(at);
      audioEnd = at + count / audio.sampleRate;
      sounding.push(source);
      source.onended = () => {
        sounding = sounding.filter((playing) => playing !== source);
      };
    },

    stopSound() {
      for (const source of sounding) source.stop();
      sounding = [];
      audioEnd = 0;
    },

    showStart(sound, touch) {
      wantSound = sound !== 0;
      if (touch !== 0 || matchMedia('(pointer: coarse)').matches) page.showKeys();
      show(byId('start'), true);
    },

    showKeys() {
      show(byId('keys'), true);
      show(byId('dock'), true);
      page.wake(kNewsResize);
    },

    beginRun() {
      printed = [];
      show(byId('start'), false);
      show(byId('end'), false);
      show(byId('save'), false);
      show(byId('dock'), !byId('keys').hidden);
    },

    showEnd(status) {
      byId('endText').textContent =
          'Prismatollo has ended' + (status !== 0 ? ' with exit status ' + status : '') + '.';
      show(byId('end'), true);
      byId('again').focus();
      if (printed.length > 0) printOrderForm();
    },

    refuse(line) {
      byId('error').textContent = line;
      show(byId('error'), true);
      show(canvas, false);
    },

    query(into, room) {
      const query = location.search;
      const length = Math.min(query.length, room);
      for (let i = 0; i < length; ++i) HEAPU8[into + i] = query.charCodeAt(i) & 0xff;
      return length;
    },

    print(bytes) {
      for (const byte of bytes) printed.push(byte);
    },

    printed() {
      return String.fromCharCode.apply(null, printed);
    },
  };

  window.addEventListener('keydown', startGesture, true);
  window.addEventListener('pointerdown', startGesture, true);
  window.addEventListener('touchstart', () => page.showKeys(), {once: true, passive: true});
  window.addEventListener('resize', () => page.wake(kNewsResize));
  byId('again').addEventListener('click', () => {
    show(byId('end'), false);
    page.wake(kNewsPlayAgain);
  });
  for (const button of document.querySelectorAll('#keys button')) {
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (page.state === 'running') typeNamed(button.dataset.key);
    });
  }
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js');

  window.prismatollo = {
    snapshot() {
      const fields = _prismatollo_snapshot();
      if (fields === 0) return null;
      const [width, height, pixelsAt, paletteAt] = HEAP32.subarray(fields >> 2, (fields >> 2) + 4);
      const pixels = HEAPU8.subarray(pixelsAt, pixelsAt + width * height);
      let binary = '';
      const chunk = 0x8000;
      for (let i = 0; i < pixels.length; i += chunk) {
        binary += String.fromCharCode.apply(null, pixels.subarray(i, i + chunk));
      }
      const palette = [];
      for (let i = 0; i < 256; ++i) {
        palette.push(Array.from(HEAPU8.subarray(paletteAt + 3 * i, paletteAt + 3 * i + 3)));
      }
      return {width, height, pixels: btoa(binary), palette};
    },
    printed: () => page.printed(),
    status: () => ({state: page.state, exitStatus: page.exitStatus, seedClock: page.seedClock}),
    get firstFrameMs() {
      return page.firstFrameMs;
    },
  };

  Module.onAbort = (what) => {
    page.refuse('prismatollo: internal error: ' + what);
    page.setState(2, 70);
  };
  return page;
})();
