#!/usr/bin/env python3
"""Figures of the browser build, measured in headless Chromium.

Serves the site (scripts/web.sh builds it) on 127.0.0.1 and prints one line
per figure: the bytes of every file the page loads, gzip-compressed; the
page's firstFrameMs over fresh visits; the CPU the tab takes while the menu
waits for a key; and key-down to the frame that shows the key's effect, in
the menu and in the challenge.

Usage: bench/web_figures.py [--site build-web/site] [--visits N] [--idle-seconds S]
Run it with /usr/bin/python3 (Debian's python3-websocket).
"""
import argparse
import gzip
import os
import statistics
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))

import chromium  # noqa: E402
import serve_site  # noqa: E402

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
    def __init__(self, site, port):
        self.site = site
        self.base = f"http://127.0.0.1:{port}/"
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

    def loaded_files(self, query):
        requested = []

        def listen(method, params):
            if method == "Network.requestWillBeSent":
                requested.append(params["request"]["url"])

        self.tab.listeners.append(listen)
        try:
            self.fresh_visit(query)
            # The service worker's install fetches are the page's too.
            self.tab.wait_for("navigator.serviceWorker.ready.then(() => true)",
                              what="the service worker")
            time.sleep(0.5)
        finally:
            self.tab.listeners.remove(listen)
        # The service worker's own script, and the files it keeps for
        # offline play that the page itself did not ask for.
        requested.append(self.base + "sw.js")
        with open(os.path.join(self.site, "sw.js")) as f:
            kept = f.read().split("kFiles = [", 1)[1].split("]", 1)[0]
        requested += [self.base + name.strip(" '\n") for name in kept.split(",")]
        paths = []
        for url in requested:
            path = urllib.parse.urlparse(url).path.lstrip("/")
            if path in ("", "./", "."):
                path = "index.html"
            if path not in paths:
                paths.append(path)
        return paths

    def print_sizes(self, query):
        total = 0
        parts = []
        for path in self.loaded_files(query):
            with open(os.path.join(self.site, path), "rb") as f:
                size = len(gzip.compress(f.read(), 9))
            total += size
            parts.append(f"{path} {size}")
        print(f"bytes the page loads, gzip -9: {total} ({total / 1024:.1f} KiB): "
              + ", ".join(parts))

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


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", default=os.path.join(HERE, "..", "build-web", "site"))
    parser.add_argument("--visits", type=int, default=10)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--presses", type=int, default=20)
    options = parser.parse_args()
    if not os.path.exists(os.path.join(options.site, "prismatollo.wasm")):
        print(f"prismatollo: no site in {options.site}; build it with scripts/web.sh",
              file=sys.stderr)
        return 1
    server = serve_site.make_server(options.site)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    figures = Figures(options.site, server.server_address[1])
    try:
        figures.print_sizes("?mute")
        figures.print_first_frames("?mute", options.visits)
        figures.start_to_menu("?mute&count-us=1")
        figures.print_idle(options.idle_seconds)
        figures.print_latency(options.presses)
    finally:
        figures.close()
        server.shutdown()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
