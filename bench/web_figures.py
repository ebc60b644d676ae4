#!/usr/bin/env python3
"""Figures of the browser build, measured in headless Chromium.

Serves the site (scripts/web.sh builds it) through nginx on 127.0.0.1 and
prints one line per figure: the bytes a first visit fetches (every file the
server sent in full, the service worker's own fetches too), as gzip and as
brotli sends them; the page's firstFrameMs over fresh visits; the CPU the
tab takes while the menu waits for a key; key-down to the frame that shows
the key's effect, in the menu and in the challenge; and what each part of
the wasm costs, by linking the program again from the build's objects
without it (or with it).

Usage: bench/web_figures.py [--site build-web/site] [--visits N] [--idle-seconds S]
                            [--no-parts]
Run it with /usr/bin/python3 (Debian's python3-websocket).
"""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))

import chromium  # noqa: E402
import serve_site  # noqa: E402
import web_site  # noqa: E402

# The browser build's link, as CMake wrote it (scripts/web.sh).
LINK_FOLDER = os.path.join(HERE, "..", "build-web", "wasm", "app")
LINK_COMMAND = os.path.join(LINK_FOLDER, "CMakeFiles", "prismatollo_web.dir", "link.txt")
# The wasm linked again with one thing changed: what the build has costs
# the difference. (Without ASYNCIFY the waits cannot link, so its share is
# measured with nothing instrumented.)
ASYNCIFY_LIMITS = ["-sASYNCIFY_REMOVE="]
WITH_PRINTF = ("-sEXPORTED_FUNCTIONS=_main,_malloc,_free,_prismatollo_type_named,"
               "_prismatollo_snapshot,_snprintf")
# (what, flags left out, flags put in, +1: the build has it, -1: the build is without it)
PARTS = [
    ("asyncify, with its remove list", ASYNCIFY_LIMITS,
     ['-sASYNCIFY_ONLY=["__nothing__"]'], 1),
    ("asyncify's remove list (all of asyncify without it)", ASYNCIFY_LIMITS, [], -1),
    ("printf's formatting, were it linked", ["-sEXPORTED_FUNCTIONS="], [WITH_PRINTF], -1),
    ("emmalloc instead of dlmalloc", ["-sMALLOC=emmalloc"], [], -1),
    ("-Oz instead of -Os", ["-Oz"], ["-Os"], -1),
]


# Every canvas draw and the key presses, timed by the page's own clock: the
# frame that shows a draw is the animation frame after it.
TIMING_SCRIPT = """
window.figures = {keys: [], frames: []};
addEventListener('keydown', (event) => figures.keys.push(event.timeStamp), true);
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function (...args) {
  put.apply(this, args);
  requestAnimationFrame(() => figures.frames.push(performance.now()));
};
"""


def summary(values, unit):
    return (f"median {statistics.median(values):.1f} {unit} "
            f"(min {min(values):.1f}, max {max(values):.1f}, n={len(values)})")


class Figures:
    def __init__(self, site, server):
        self.site = site
        self.server = server
        self.base = server.url()
        self.browser = chromium.Chromium()
        self.tab = self.browser.page()
        self.tab.call("Page.enable")
        self.tab.call("Network.enable")
        self.tab.call("Page.addScriptToEvaluateOnNewDocument", source=TIMING_SCRIPT)

    def close(self):
        self.tab.close()
        self.browser.close()

    def fresh_visit(self, query):
        # A first visit: no HTTP cache, no service worker answering.
        self.tab.call("Network.setCacheDisabled", cacheDisabled=True)
        self.tab.call("Network.setBypassServiceWorker", bypass=True)
        self.tab.call("Page.navigate", url=self.base + query)
        return self.tab.wait_for("window.prismatollo && window.prismatollo.firstFrameMs",
                                 what="the first frame")

    def first_visit(self):
        """The paths a fresh visit to the address a visitor types had sent in
        full, once the service worker keeps its files."""
        self.tab.call("Network.setCacheDisabled", cacheDisabled=False)
        self.tab.call("Network.setBypassServiceWorker", bypass=False)
        before = len(self.server.requests())
        self.tab.call("Page.navigate", url=self.base)
        self.tab.wait_for("window.prismatollo && window.prismatollo.firstFrameMs",
                          what="the first frame")
        self.tab.wait_for("navigator.serviceWorker.ready.then(() => "
                          "navigator.serviceWorker.controller !== null)",
                          what="the service worker")
        time.sleep(1.0)  # the doorway's registration, after the worker's install
        return [path for path, status, _ in self.server.requests()[before:] if status == 200]

    def print_sizes(self):
        paths = self.first_visit()
        totals = {"": 0, ".gz": 0, ".br": 0}
        parts = []
        for path in paths:
            name = os.path.basename(path) or "index.html"
            file = os.path.join(self.site, name)
            sizes = {}
            for suffix in totals:
                packed = file + suffix
                sizes[suffix] = os.path.getsize(packed if os.path.exists(packed) else file)
                totals[suffix] += sizes[suffix]
            parts.append(f"{name} {sizes['.gz']}/{sizes['.br']}")
        print(f"a first visit, {len(paths)} fetches sent in full: gzip {totals['.gz']} bytes, "
              f"brotli {totals['.br']} bytes, uncompressed {totals['']} "
              f"(gzip/brotli each: {', '.join(parts)})")
        pages = sum(1 for path in paths if path in ("/", "/index.html"))
        print(f"the page fetched in full {pages} time(s) on the first visit")

    def print_first_frames(self, query, visits):
        times = [self.fresh_visit(query) for _ in range(visits)]
        print(f"firstFrameMs over {visits} fresh visits: {summary(times, 'ms')}")

    def start_to_menu(self, query):
        self.tab.call("Network.setCacheDisabled", cacheDisabled=False)
        self.tab.call("Network.setBypassServiceWorker", bypass=False)
        self.tab.call("Page.navigate", url=self.base + query)
        self.tab.wait_for("window.prismatollo && "
                          "window.prismatollo.status().state === 'waiting-to-start'")
        self.press(" ", "Space", 32)
        # The menu stands when the picture has not changed for a second.
        last = None
        while True:
            frames = self.tab.evaluate("figures.frames.length")
            if frames == last and self.tab.evaluate(
                    "window.prismatollo.status().state") == "running":
                return
            last = frames
            time.sleep(1.0)

    def press(self, key, code, key_code):
        self.tab.call("Input.dispatchKeyEvent", type="keyDown", key=key, code=code, text=key,
                      windowsVirtualKeyCode=key_code)
        self.tab.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                      windowsVirtualKeyCode=key_code)

    def cpu_seconds(self):
        browser = self.browser.browser()
        try:
            info = browser.call("SystemInfo.getProcessInfo")["processInfo"]
        finally:
            browser.close()
        renderer = sum(p["cpuTime"] for p in info if p["type"] == "renderer")
        return renderer, sum(p["cpuTime"] for p in info)

    def print_idle(self, seconds):
        renderer0, all0 = self.cpu_seconds()
        start = time.monotonic()
        time.sleep(seconds)
        renderer1, all1 = self.cpu_seconds()
        wall = time.monotonic() - start
        print(f"idle CPU while the menu waits, over {seconds:.0f} s: tab (renderer) "
              f"{100 * (renderer1 - renderer0) / wall:.2f} % of a core, all of Chromium "
              f"{100 * (all1 - all0) / wall:.2f} %")

    def key_to_frame(self, key, code, key_code):
        keys = self.tab.evaluate("figures.keys.length")
        frames = self.tab.evaluate("figures.frames.length")
        self.press(key, code, key_code)
        self.tab.wait_for(f"figures.keys.length > {keys} && figures.frames.length > {frames}",
                          what="the frame after the key")
        time.sleep(0.05)
        down = self.tab.evaluate(f"figures.keys[{keys}]")
        shown = self.tab.evaluate(f"figures.frames[{frames}]")
        return shown - down

    def print_latency(self, presses):
        menu = []
        for _ in range(presses):
            menu.append(self.key_to_frame("2", "Digit2", 50))  # the help page
            self.key_to_frame(" ", "Space", 32)  # back to the menu
        print(f"key-down to frame, menu to help: {summary(menu, 'ms')}")
        self.key_to_frame("1", "Digit1", 49)
        challenge = []
        for i in range(presses):
            key = ("2", "Digit2", 50) if i % 2 == 0 else ("w", "KeyW", 87)
            challenge.append(self.key_to_frame(*key))
        print(f"key-down to frame, a level in the challenge: {summary(challenge, 'ms')}")


def linked_size(folder, drop, add):
    """The wasm's bytes, gzip (zopfli) and brotli bytes when linked with the
    flags starting with one of `drop` left out and `add` put in."""
    with open(LINK_COMMAND) as f:
        words = shlex.split(f.read())
    out = words.index("-o")
    words[out + 1] = os.path.join(folder, "prismatollo.js")
    words = [w for w in words if not any(w.startswith(d) for d in drop)]
    words[1:1] = add
    environment = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    subprocess.run(words, cwd=LINK_FOLDER, check=True, capture_output=True, env=environment)
    wasm = os.path.join(folder, "prismatollo.wasm")
    web_site.compress(wasm)
    return [os.path.getsize(wasm + suffix) for suffix in ("", ".gz", ".br")]


def print_parts():
    if not os.path.exists(LINK_COMMAND):
        print("the wasm's parts: no link command; build with scripts/web.sh first")
        return
    folder = tempfile.mkdtemp(prefix="prismatollo-parts-")
    try:
        built = linked_size(folder, [], [])
        print(f"the wasm as built: {built[0]} bytes, gzip {built[1]}, brotli {built[2]}")
        for name, drop, add, sign in PARTS:
            other = linked_size(folder, drop, add)
            costs = [sign * (b - o) for b, o in zip(built, other)]
            print(f"  {name}: {costs[0]:+d} bytes, gzip {costs[1]:+d}, brotli {costs[2]:+d}")
        wasm = os.path.join(folder, "prismatollo.wasm")
        shutil.copyfile(os.path.join(folder, "prismatollo.wasm"), wasm + ".in")
        subprocess.run(["wasm-opt", wasm + ".in", "-Oz", "--converge", "--enable-mutable-globals",
                        "--enable-sign-ext", "-o", wasm], check=True, capture_output=True)
        web_site.compress(wasm)
        again = [os.path.getsize(wasm + suffix) for suffix in ("", ".gz", ".br")]
        print(f"  Debian's wasm-opt -Oz --converge once more would save: {built[0] - again[0]} "
              f"bytes, gzip {built[1] - again[1]}, brotli {built[2] - again[2]}")
        with open(os.path.join(folder, "prismatollo.js"), "rb") as f:
            script = f.read()
        short = web_site.minified(script)
        sizes = []
        for data in (script, short):
            with open(os.path.join(folder, "part.js"), "wb") as f:
                f.write(data)
            web_site.compress(os.path.join(folder, "part.js"))
            sizes.append([len(data)] + [os.path.getsize(os.path.join(folder, "part.js" + s))
                                        for s in (".gz", ".br")])
        print(f"the script: {sizes[0][0]} bytes, gzip {sizes[0][1]}, brotli {sizes[0][2]}; "
              f"terser saves {sizes[0][0] - sizes[1][0]}, gzip {sizes[0][1] - sizes[1][1]}, "
              f"brotli {sizes[0][2] - sizes[1][2]} (Debian's closure compiler is too old "
              "for the page's script)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", default=os.path.join(HERE, "..", "build-web", "site"))
    parser.add_argument("--visits", type=int, default=10)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--presses", type=int, default=20)
    parser.add_argument("--no-parts", action="store_true",
                        help="leave out the wasm's parts (each a link of the program)")
    options = parser.parse_args()
    if not os.path.exists(os.path.join(options.site, "sw.js")):
        print(f"prismatollo: no site in {options.site}; build it with scripts/web.sh",
              file=sys.stderr)
        return 1
    server = serve_site.Server(options.site, access_log=serve_site.FILE)
    figures = Figures(options.site, server)
    try:
        figures.print_sizes()
        figures.print_first_frames("?mute", options.visits)
        figures.start_to_menu("?mute&count-us=1")
        figures.print_idle(options.idle_seconds)
        figures.print_latency(options.presses)
    finally:
        figures.close()
        server.stop()
    if not options.no_parts:
        print_parts()
    return 0


if __name__ == "__main__":
    sys.exit(main())
