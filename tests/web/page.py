"""The page under test: the site served by nginx on 127.0.0.1, and a browser tab
on it with every console error and exception it met, driven by keys,
taps and clicks through the DevTools protocol."""
import base64
import math
import os
import random
import sys
import threading
import time
import unittest

import native
import serve_site

# Hooks set before the page's own script: the print dialog would wait for a
# person, so the requests are counted; every buffer the speaker hands to
# Web Audio is kept, and so is the event in which each AudioContext was
# made and whether the user's gesture let it start then.
PAGE_HOOKS = """
window.audioContexts = [];
window.AudioContext = class extends AudioContext {
  constructor(...args) {
    super(...args);
    audioContexts.push({event: window.event ? window.event.type : null,
                        pointer: window.event ? window.event.pointerType || null : null,
                        allowed: navigator.userActivation.isActive});
  }
};
window.printRequests = 0;
window.print = () => { window.printRequests += 1; };
window.soundBuffers = [];
const startSource = AudioBufferSourceNode.prototype.start;
AudioBufferSourceNode.prototype.start = function (...args) {
  const bytes = new Uint8Array(this.buffer.getChannelData(0).slice().buffer);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  soundBuffers.push({rate: this.buffer.sampleRate, samples: btoa(binary),
                     state: this.context.state});
  return startSource.apply(this, args);
};
"""

# What a key press is in the DevTools protocol: key, code, text, key code.
DOM_KEYS = {
    "ENTER": ("Enter", "Enter", "\r", 13),
    "SPACE": (" ", "Space", " ", 32),
}


def dom_key(name):
    if name in DOM_KEYS:
        return DOM_KEYS[name]
    code = f"Digit{name}" if name.isdigit() else f"Key{name.upper()}"
    return name, code, name, ord(name.upper())


def strongest_pitch(samples, rate, near_hz):
    """The whole frequency within a fifth of `near_hz` with the most energy
    in `samples` (Goertzel's filter at each)."""
    best, best_power = 0, -1.0
    for hz in range(int(near_hz * 2 / 3), int(near_hz * 3 / 2) + 1):
        coefficient = 2 * math.cos(2 * math.pi * hz / rate)
        previous = before = 0.0
        for x in samples:
            previous, before = x + coefficient * previous - before, previous
        power = previous * previous + before * before - coefficient * previous * before
        if power > best_power:
            best, best_power = hz, power
    return best


class Site:
    """The site served by nginx with the site's own configuration on a
    free port of 127.0.0.1, until stop()."""

    def __init__(self, folder, headers=serve_site.SITE):
        self.server = serve_site.Server(folder, headers=headers)
        self.port = self.server.port

    def url(self, query=""):
        return f"http://127.0.0.1:{self.port}/{query}"

    def stop(self):
        self.server.stop()


class Game:
    """The game on a page, through `session` (either browser's, with its
    evaluate() and wait_for()): its state, and its screen as the
    program's snapshot() gives it."""

    def __init__(self, session):
        self.session = session

    def status(self):
        return self.session.evaluate("window.prismatollo.status()")

    def wait_state(self, state):
        return self.session.wait_for(f"window.prismatollo.status().state === '{state}' && "
                                     "window.prismatollo.status()", what=f"state {state}")

    def snapshot(self):
        shot = self.session.evaluate("window.prismatollo.snapshot()")
        if shot is None:
            return None
        return native.Screen(shot["width"], shot["height"], base64.b64decode(shot["pixels"]),
                             shot["palette"])

    def wait_screen(self, expected, name, timeout=30):
        """Polls snapshot() until it is `expected`, pixel for pixel."""
        deadline = time.monotonic() + timeout
        shot = None
        while time.monotonic() < deadline:
            shot = self.snapshot()
            if shot is not None and shot == expected:
                return
            time.sleep(0.03)
        raise AssertionError(f"the page never showed the native {name}: " +
                             (expected.difference(shot) if shot else "no snapshot"))


class Tab(Game):
    """Chromium's page with every console error and exception it met."""

    def __init__(self, browser):
        super().__init__(browser.page())
        self.errors = []
        self.warnings = []
        self.messages = []  # every console line and browser log entry, of every level
        self.session.listeners.append(self._listen)
        self.session.call("Runtime.enable")
        self.session.call("Log.enable")
        self.session.call("Page.enable")
        # The print dialog would wait for a person: count the requests
        # instead. Keep every buffer the speaker hands to Web Audio.
        self.session.call("Page.addScriptToEvaluateOnNewDocument", source=PAGE_HOOKS)

    def _listen(self, method, params):
        if method == "Log.entryAdded":
            self.messages.append(params["entry"]["text"])
        elif method == "Runtime.consoleAPICalled":
            self.messages.append(" ".join(str(a.get("value", a.get("description")))
                                          for a in params["args"]))
        if method == "Runtime.exceptionThrown":
            self.errors.append(params["exceptionDetails"].get("text", "exception") + " " +
                               str(params["exceptionDetails"].get("exception", {})
                                   .get("description", "")))
        elif method == "Runtime.consoleAPICalled":
            line = " ".join(str(a.get("value", a.get("description"))) for a in params["args"])
            if params["type"] in ("error", "assert"):
                self.errors.append(line)
            elif params["type"] == "warning":
                self.warnings.append(line)
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            self.errors.append(params["entry"]["text"] + " " + params["entry"].get("url", ""))

    def open(self, url):
        # Page.navigate answers once the new document has taken the tab.
        self.session.call("Page.navigate", url=url)
        self.wait_loaded("the page")

    def reload(self, what="the reload"):
        """Reloads the page and waits until the new document has loaded.
        Page.reload answers at once, while the old document still answers
        every question (a loaded machine keeps it a while): the new one is
        known by its navigation's commit."""
        committed = threading.Event()

        def listen(method, params):
            if method == "Page.frameNavigated" and "parentId" not in params["frame"]:
                committed.set()
        self.session.listeners.append(listen)
        try:
            self.session.call("Page.reload")
            if not committed.wait(60):
                raise AssertionError(f"waited 60 s for {what} to reach a new document")
        finally:
            self.session.listeners.remove(listen)
        self.wait_loaded(what)

    def wait_loaded(self, what):
        self.session.wait_for("window.prismatollo !== undefined && "
                              "document.readyState === 'complete'", what=what)

    def open_to_menu(self, url, menu, what="menu"):
        """Opens the page at `url`, starts it with a key and waits until it
        shows `menu` (the native menu screen)."""
        self.open(url)
        self.wait_state("waiting-to-start")
        self.press("SPACE")
        self.wait_state("running")
        self.wait_screen(menu, what)

    def press(self, name):
        key, code, text, key_code = dom_key(name)
        self.session.call("Input.dispatchKeyEvent", type="keyDown", key=key, code=code, text=text,
                          windowsVirtualKeyCode=key_code)
        self.session.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                          windowsVirtualKeyCode=key_code)

    def centre(self, selector):
        box = self.session.evaluate(
            f"(() => {{ const r = document.querySelector({selector!r}).getBoundingClientRect();"
            " return [r.x + r.width / 2, r.y + r.height / 2, r.width, r.height]; })()")
        return box

    def tap(self, selector):
        x, y, _, _ = self.centre(selector)
        point = [{"x": x, "y": y}]
        self.session.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=point)
        self.session.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def click(self, selector):
        x, y, _, _ = self.centre(selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.session.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                              clickCount=1)

    def visible(self, selector):
        return self.session.evaluate(
            f"(() => {{ const e = document.querySelector({selector!r});"
            " return e !== null && e.offsetParent !== null && !e.hidden; })()")

    def reader(self):
        """The texts of the page's live region, in reading order, as the
        accessibility tree gives them to a screen reader."""
        nodes = self.session.call("Accessibility.getFullAXTree")["nodes"]
        by_id = {node["nodeId"]: node for node in nodes}
        regions = [node for node in nodes if any(
            p["name"] == "live" and p["value"]["value"] == "polite"
            for p in node.get("properties", []))
            and node.get("name", {}).get("value") == "The screen's text"]
        if len(regions) != 1:
            raise AssertionError(f"{len(regions)} live regions named \"The screen's text\"")
        texts = []

        def walk(node):
            if node.get("role", {}).get("value") == "StaticText":
                texts.append(node["name"]["value"])
            for child in node.get("childIds", []):
                if child in by_id:
                    walk(by_id[child])
        walk(regions[0])
        return texts

    def wait_reader(self, expected, what, timeout=30):
        """Polls the live region until it reads `expected` (a list of texts)."""
        deadline = time.monotonic() + timeout
        texts = None
        while time.monotonic() < deadline:
            texts = self.reader()
            if texts == expected:
                return
            time.sleep(0.03)
        raise AssertionError(f"the reader never read {what}: {texts!r}")

    def accessible(self, selector):
        """The element as a screen reader has it: its name, and whether it is
        marked unavailable."""
        document = self.session.call("DOM.getDocument", depth=0)
        found = self.session.call("DOM.querySelector", nodeId=document["root"]["nodeId"],
                                  selector=selector)
        node = self.session.call("Accessibility.getPartialAXTree", nodeId=found["nodeId"],
                                 fetchRelatives=False)["nodes"][0]
        disabled = any(p["name"] == "disabled" and p["value"]["value"]
                       for p in node.get("properties", []))
        return node.get("name", {}).get("value"), disabled

    def shown(self, selector):
        """Whether a player sees the element: laid out and not made invisible."""
        return self.session.evaluate(
            f"(() => {{ const e = document.querySelector({selector!r});"
            " return e !== null && e.offsetParent !== null && !e.hidden &&"
            " getComputedStyle(e).visibility === 'visible'; })()")

    def canvas_size(self):
        return self.session.evaluate("[document.getElementById('screen').width, "
                                     "document.getElementById('screen').height]")


class ShuffledLoader(unittest.TestLoader):
    """Runs the tests in an order drawn from `seed`: none may lean on another."""

    def __init__(self, seed):
        super().__init__()
        self.order = random.Random(seed)

    def getTestCaseNames(self, testCaseClass):  # noqa: N802 (the base class's name)
        names = super().getTestCaseNames(testCaseClass)
        self.order.shuffle(names)
        return names


def command_line(doc):
    """A browser test file's command line, FOLDER PROGRAM [TEST...]: the
    folder, the program's absolute path and the tests named (all when
    none); the file's usage and exit status 2 when it is short."""
    if len(sys.argv) < 3:
        print(doc, file=sys.stderr)
        sys.exit(2)
    return sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3:]


def run_tests(argv):
    """Runs the tests named in `argv` (all when none) in a shuffled order,
    which PRISMATOLLO_TEST_SEED repeats; 0 when all passed."""
    seed = int(os.environ.get("PRISMATOLLO_TEST_SEED") or random.randrange(1 << 16))
    print(f"test order: PRISMATOLLO_TEST_SEED={seed}", file=sys.stderr)
    result = unittest.main(argv=[sys.argv[0], "-v"] + argv, exit=False,
                           testLoader=ShuffledLoader(seed)).result
    return 0 if result.wasSuccessful() else 1
