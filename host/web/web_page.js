// The page around the program: the canvas, the start overlay, the end
// page, the on-screen keys, the printout, the speaker through Web Audio,
// a bad setting's line, and window.prismatollo for tests and tools. The
// program calls these from host/web/web_host.cpp.
/* exported Page */
const Page = (() => {
  const byId = (id) => document.getElementById(id);
  const stage = byId('stage');
  const canvas = byId('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d', {alpha: false});
  const whole = document.createElement('canvas');
  const wholeContext = whole.getContext('2d', {alpha: false});
  // The states, news bits and exit statuses the program shares
  // (host/web/page_protocol.h).
  // (One by one: the build's JavaScript optimiser drops a destructuring.)
  const kStateNames = PageProtocol.kStateNames;
  const kWaitingToStart = kStateNames[PageProtocol.kStateWaitingToStart];
  const kRunning = kStateNames[PageProtocol.kStateRunning];
  const kEnded = kStateNames[PageProtocol.kStateEnded];
  // Until the program says where it is: a key starts nothing yet.
  const kLoading = 'loading';
  const kNewsResize = PageProtocol.kNewsResize;
  const kNewsStart = PageProtocol.kNewsStart;
  const kNewsPlayAgain = PageProtocol.kNewsPlayAgain;
  const kExitInternalError = PageProtocol.kExitInternalError;
  const kKeyNameRoom = PageProtocol.kKeyNameRoom;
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
  let stageSize = null;
  let stageStale = false;
  const givingWay = [];
  const wayChannel = new MessageChannel();
  wayChannel.port1.onmessage = () => givingWay.shift()();

  function measureStage() {
    const ratio = window.devicePixelRatio || 1;
    stageSize = [Math.floor(stage.clientWidth * ratio), Math.floor(stage.clientHeight * ratio)];
    stageStale = false;
  }

  function fit(target, width, height) {
    if (target.width !== width) target.width = width;
    if (target.height !== height) target.height = height;
  }

  function show(element, on) {
    element.hidden = !on;
  }

  // Keys that stay the browser's even on the start overlay: focus moves,
  // fullscreen, the developer tools, shortcuts and lone modifiers.
  const kBrowserKeys = ['Tab', 'F11', 'F12', 'Shift', 'Control', 'Alt', 'Meta', 'AltGraph'];

  function isBrowserKey(event) {
    return kBrowserKeys.includes(event.key) || event.ctrlKey || event.metaKey || event.altKey;
  }

  // Browsers let sound start only in a user's gesture: a key, a click, or
  // the end of a tap (never its start).
  function startAudio() {
    if (!wantSound || audio !== null) return;
    try {
      audio = new AudioContext();
      if (audio.destination.maxChannelCount === 0) throw new Error('no output channels');
      audio.resume();
    } catch (error) {
      console.warn('prismatollo: no audio output (' + error.message + '); playing silent');
      audio = null;
    }
  }

  function startGesture(event) {
    if (page.state !== kWaitingToStart || byId('start').hidden) return;
    if (event.type === 'keydown' && isBrowserKey(event)) return;
    // The page's own controls (fullscreen) do their own job when pressed.
    const onControl = event.target instanceof Element && event.target.closest('#dock') !== null;
    if (onControl && (event.type !== 'keydown' || event.key === 'Enter' || event.key === ' ')) {
      return;
    }
    event.preventDefault();
    startAudio();
    show(byId('start'), false);
    // A screen reader passes keys straight on while the game has the focus.
    canvas.focus();
    page.wake(kNewsStart);
  }

  function typeNamed(name) {
    const address = _malloc(kKeyNameRoom);
    stringToUTF8(name, address, kKeyNameRoom);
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
    setTimeout(() => window.print(), 0);
  }

  // The screen's text for a screen reader. Code page 437 letters and signs
  // read as themselves; box lines, shades, blocks and the small pictures
  // below 32 are drawing, and read as blanks.
  const kHighLetters = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»';
  const kHighSigns = 'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²';
  const kNewLine = 10;
  const kColumnsApart = 256;  // a run's place: row * kColumnsApart + column

  function readable(code) {
    if (code >= 0x20 && code < 0x7f) return String.fromCharCode(code);
    if (code >= 0x80 && code < 0x80 + kHighLetters.length) return kHighLetters[code - 0x80];
    if (code >= 0xe0 && code < 0xe0 + kHighSigns.length) return kHighSigns[code - 0xe0];
    return ' ';
  }

  // The runs of text on the screen in reading order, each with its place:
  // words fewer than six blanks apart are one run, so texts that stand
  // side by side (the bars' labels and a verdict line) read apart.
  function textRuns(bytes) {
    const runs = [];
    let row = 0;
    let line = '';
    for (const byte of bytes) {
      if (byte !== kNewLine) {
        line += readable(byte);
        continue;
      }
      for (const run of line.matchAll(/\S+(?: {1,5}\S+)*/g)) {
        runs.push({at: row * kColumnsApart + run.index, text: run[0].replace(/ +/g, ' ')});
      }
      ++row;
      line = '';
    }
    return runs;
  }

  // The reader holds one paragraph per run. Only runs that changed are
  // written, so a screen reader announces what is new and nothing twice.
  function updateReader(runs) {
    const reader = byId('reader');
    const places = new Set(runs.map((run) => run.at));
    for (const line of Array.from(reader.children)) {
      if (!places.has(Number(line.dataset.at))) line.remove();
    }
    let line = reader.firstElementChild;
    for (const run of runs) {
      if (line !== null && Number(line.dataset.at) === run.at) {
        if (line.textContent !== run.text) line.textContent = run.text;
        line = line.nextElementSibling;
      } else {
        const added = document.createElement('p');
        added.dataset.at = run.at;
        added.textContent = run.text;
        reader.insertBefore(added, line);
      }
    }
  }

  // What each on-screen key does here, read from the screen's text: the
  // menu's "(1) Begin Challenge", the challenge by its bars' labels with
  // the help page's controls, its verdict, "Hit any key", and the appeal's
  // "< Donation form >" and "< Any key to exit >".
  const kChallengeKeys = {
    '1': 'blue up', 'Q': 'blue down', '2': 'red up', 'W': 'red down', '3': 'green up',
    'E': 'green down', 'ENTER': 'the colours match', 'X': 'end early',
  };

  // A function from each key to what it does here, or null where the
  // screen's text says nothing of its keys.
  function keyMeanings(texts) {
    const has = (pattern) => texts.some((text) => pattern.test(text));
    if (texts.includes('B R G')) {
      if (has(/\b(Red|Green|Blue)\b.* (was|is) /)) return () => 'continue';
      return (key) => kChallengeKeys[key];
    }
    if (has(/< Any key to exit >/)) return (key) => (key === 'D' ? 'Donation form' : 'exit');
    if (has(/^Hit any key/i)) return () => 'continue';
    const choices = {};
    for (const text of texts) {
      const choice = /^\((\w)\) (.+)$/.exec(text);
      if (choice) choices[choice[1].toUpperCase()] = choice[2];
    }
    return Object.keys(choices).length > 0 ? (key) => choices[key] : null;
  }

  // Each key is named for what it does; one that does nothing on a screen
  // whose keys are known is marked unavailable.
  function nameKeys(texts) {
    const meaning = keyMeanings(texts);
    for (const button of document.querySelectorAll('#keys button')) {
      const does = meaning !== null ? meaning(button.dataset.key) : undefined;
      if (does) {
        button.setAttribute('aria-label', button.textContent + ', ' + does);
      } else {
        button.removeAttribute('aria-label');
      }
      button.setAttribute('aria-disabled', meaning !== null && !does ? 'true' : 'false');
    }
  }

  const page = {
    state: kLoading,
    exitStatus: null,
    seedClock: null,
    firstFrameMs: null,

    setState(state, exitStatus) {
      page.state = kStateNames[state];
      page.exitStatus = page.state === kEnded ? exitStatus : null;
      if (page.state !== kRunning) page.takeKeys(0);
    },

    // The program's text on the screen, rows ended by new lines.
    readScreen(address, length) {
      const runs = textRuns(HEAPU8.subarray(address, address + length));
      updateReader(runs);
      nameKeys(runs.map((run) => run.text));
    },

    // The on-screen keys show while the program waits for a key.
    takeKeys(taking) {
      byId('keys').classList.toggle('idle', taking === 0 || page.state !== kRunning);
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

    // The stage's size in device pixels as the last layout left it, so the
    // program never makes the browser lay the page out in the middle of its
    // work; nothing until the page's first layout.
    outputSize() {
      if (stageSize === null) return [0, 0];
      if (stageStale) measureStage();
      return stageSize;
    },

    // Resolves in a task of its own: the browser paints and answers input
    // between the pieces of the program's work.
    giveWay() {
      return new Promise((resolve) => {
        givingWay.push(resolve);
        wayChannel.port2.postMessage(null);
      });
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
      if (touch !== 0) page.showKeys();
      show(byId('start'), true);
    },

    // A touch screen shows the keys from the first layout on; elsewhere
    // they come with the first touch or the address's touch setting.
    showKeys() {
      if (document.documentElement.classList.contains('touch')) return;
      document.documentElement.classList.add('touch');
      page.wake(kNewsResize);
    },

    beginRun() {
      printed = [];
      show(byId('start'), false);
      show(byId('end'), false);
      show(byId('save'), false);
      canvas.focus();  // "Play again" had it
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

  for (const gesture of ['keydown', 'pointerup', 'click']) {
    window.addEventListener(gesture, startGesture, true);
  }
  window.addEventListener('touchstart', () => page.showKeys(), {once: true, passive: true});
  // The stage is measured after each layout that changed its size, and
  // again on the next draw after the window changed (its pixel ratio too).
  new ResizeObserver(() => {
    measureStage();
    page.wake(kNewsResize);
  }).observe(stage);
  window.addEventListener('resize', () => {
    if (stageSize !== null) stageStale = true;
    page.wake(kNewsResize);
  });
  byId('again').addEventListener('click', () => {
    show(byId('end'), false);
    page.wake(kNewsPlayAgain);
  });
  // An on-screen key types at once when a pointer presses it; a click
  // that no pointer press began (a keyboard, an assistive tool) types too.
  let pointerPressed = null;
  for (const button of document.querySelectorAll('#keys button')) {
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      pointerPressed = button;
      if (page.state === kRunning) typeNamed(button.dataset.key);
    });
    button.addEventListener('click', (event) => {
      const typed = event.detail > 0 && pointerPressed === button;
      pointerPressed = null;
      if (!typed && page.state === kRunning) typeNamed(button.dataset.key);
    });
  }
  const fullscreen = byId('fullscreen');
  if (document.fullscreenEnabled) {
    fullscreen.addEventListener('click', (event) => {
      // After a pointer's click the keys go to the game again, not to the button.
      if (event.detail > 0) fullscreen.blur();
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else {
        document.documentElement.requestFullscreen().catch(() => {});
      }
    });
    document.addEventListener('fullscreenchange', () => {
      fullscreen.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    });
  } else {
    show(fullscreen, false);
  }
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js');
    // The folder's address without its final slash plays offline too,
    // where the server lets the worker answer it (see sw.js).
    navigator.serviceWorker.onmessage = (event) => {
      if (event.data && typeof event.data.doorway === 'string') {
        // The same script the page registered: the browser's copy will do.
        navigator.serviceWorker.register('sw.js', {scope: event.data.doorway, updateViaCache: 'all'});
      }
    };
  }

  window.prismatollo = {
    snapshot() {
      const fields = _prismatollo_snapshot();
      if (fields === 0) return null;
      const field = (which) => HEAP32[(fields >> 2) + which];
      const width = field(PageProtocol.kSnapshotWidth);
      const height = field(PageProtocol.kSnapshotHeight);
      const pixelsAt = field(PageProtocol.kSnapshotPixels);
      const paletteAt = field(PageProtocol.kSnapshotPalette);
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

  // The wasm is named after its contents; the page's preload names it.
  Module.locateFile = (name) => name.endsWith('.wasm') ?
      document.querySelector('link[type="application/wasm"]').href : name;
  Module.onAbort = (what) => {
    page.refuse('prismatollo: internal error: ' + what);
    page.setState(PageProtocol.kStateEnded, kExitInternalError);
  };
  return page;
})();
