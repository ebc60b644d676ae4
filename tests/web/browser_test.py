#!/usr/bin/env python3
"""Prismatollo in headless Chromium: the site served on 127.0.0.1, played
by keys and by on-screen keys, every screen compared with the native
headless program's screenshot of the same screen reached by the same keys.

  browser_test.py SITE_FOLDER NATIVE_PROGRAM [TEST ...]
"""
import array
import base64
import collections
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))

import chromium  # noqa: E402
import native  # noqa: E402
from page import Site, Tab, strongest_pitch  # noqa: E402

SITE = None
PROGRAM = None
COUNT_US = 1  # pauses of a microsecond: the intro's notes still take their time
START_TEXT = "press a key or tap to start"
ON_SCREEN_KEYS = ["1", "2", "3", "Q", "W", "E", "X", "D", "ENTER", "SPACE"]

# The intro's music, one buffer per PlayMusic: eighths of 100 units of
# 2.575 ms, sixteenths of 50, the pause P10 of 80, the quarter of 200; and
# the pitches of the notes that sound (C C D E F of octave 2).
INTRO_BUFFERS_MS = [257.5, 128.75, 257.5, 128.75, 257.5, 206.0, 515.0]
INTRO_PITCHES_HZ = [262, 262, 294, 330, 349]

Step = collections.namedtuple("Step", "key shot waits", defaults=(None, False))

# The road: intro, menu, a challenge by its keys, the verdict, the
# menu, help, the menu, quit through the credits to the appeal, and D.
KEYBOARD_ROUTE = [
    Step("1", "challenge"), Step("2", "red-up"), Step("2", "red-up-2"), Step("W", "red-down"),
    Step("3", "green-up"), Step("e", "green-down"), Step("1", "blue-up"), Step("q", "blue-down"),
    Step("Q", "blue-down-2"), Step("ENTER", "verdict"), Step("SPACE", "menu-2"),
    Step("2", "help"), Step("SPACE", "menu-3"), Step("3", "appeal", waits=True), Step("D"),
]
# Every on-screen key: help and back, a challenge by taps, X back to the
# menu, ENTER dropped by the menu, quit, D.
TOUCH_ROUTE = [
    Step("2", "help"), Step("SPACE", "menu-2"), Step("1", "challenge"), Step("Q", "blue-down"),
    Step("W", "red-down"), Step("E", "green-down"), Step("1", "blue-up"), Step("2", "red-up"),
    Step("3", "green-up"), Step("X", "menu-3"), Step("ENTER", "menu-4"),
    Step("3", "appeal", waits=True), Step("D"),
]


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = Site(SITE)
        cls.browser = chromium.Chromium()
        cls.tab = Tab(cls.browser)
        cls.menu, _ = native.run_route(PROGRAM, [], COUNT_US)

    @classmethod
    def tearDownClass(cls):
        cls.tab.session.close()
        cls.browser.close()
        cls.site.stop()

    def setUp(self):
        self.tab.errors.clear()
        self.tab.warnings.clear()

    def tearDown(self):
        self.assertEqual(self.tab.errors, [], "console errors or exceptions on the page")

    def play(self, steps, press, query):
        """Opens the page, starts it, plays `steps` with `press` and checks
        each screen and the end against the native program."""
        tab = self.tab
        tab.open(self.site.url(query))
        self.assertEqual(tab.wait_state("waiting-to-start")["exitStatus"], None)
        self.assertEqual(tab.session.evaluate("document.getElementById('start').textContent"),
                         START_TEXT)
        return self.play_from_start(steps, press, start=lambda: press("SPACE"))

    def play_from_start(self, steps, press, start):
        tab = self.tab
        start()
        tab.wait_state("running")
        tab.wait_screen(self.menu["menu"], "menu")
        sizes = {tuple(tab.canvas_size())}
        screens = None
        for step in steps:
            press(step.key)
            if screens is None and step.shot == "challenge":
                seed = tab.session.wait_for("window.prismatollo.status().seedClock !== null && "
                                            "window.prismatollo.status().seedClock",
                                            what="the challenge's seed")
                screens, printed = native.run_route(PROGRAM, steps, COUNT_US, seed)
            if step.shot:
                reference = screens if screens is not None else self.menu_route(steps)
                tab.wait_screen(reference[step.shot], step.shot)
                sizes.add(tuple(tab.canvas_size()))
        status = tab.wait_state("ended")
        self.assertEqual(status["exitStatus"], 0)
        tab.wait_screen(screens["end"], "end")
        self.assertEqual(tab.session.evaluate("window.prismatollo.printed()").encode("latin-1"),
                         printed)
        # Mode 13, mode 12 and text mode all fill the same letterbox.
        self.assertEqual(len(sizes), 1, sizes)
        return printed

    def menu_route(self, steps):
        # Screens before the challenge do not depend on the clock.
        prefix = []
        for step in steps:
            if step.shot == "challenge":
                break
            prefix.append(step)
        screens, _ = native.run_route(PROGRAM, prefix, COUNT_US)
        return screens

    def check_printout(self, printed):
        tab = self.tab
        self.assertEqual(len(printed.split(b"\r\n")), 23)  # 22 lines, each with its line end
        self.assertEqual(tab.session.evaluate("window.printRequests"), 1)
        self.assertTrue(tab.visible("#save"))
        self.assertEqual(tab.session.evaluate("document.getElementById('save').download"),
                         "prismatollo-printer.txt")
        saved = tab.session.evaluate(
            "fetch(document.getElementById('save').href).then((r) => r.arrayBuffer())"
            ".then((b) => Array.from(new Uint8Array(b)))")
        self.assertEqual(bytes(saved), printed)
        self.assertEqual(tab.session.evaluate(
            "document.getElementById('printout').textContent").encode("latin-1"), printed)
        tab.session.call("Emulation.setEmulatedMedia", media="print")
        try:
            shown = tab.session.evaluate(
                "[getComputedStyle(document.getElementById('printout')).display,"
                " getComputedStyle(document.getElementById('stage')).display,"
                " getComputedStyle(document.getElementById('printout')).fontFamily]")
        finally:
            tab.session.call("Emulation.setEmulatedMedia", media="")
        self.assertEqual(shown[:2], ["block", "none"])
        self.assertIn("monospace", shown[2])

    def test_1_keyboard_route_at_a_set_clock_then_play_again(self):
        printed = self.play(KEYBOARD_ROUTE, self.tab.press, "?count-us=1&clock=23:59:59.00&mute")
        self.check_printout(printed)
        self.assertEqual(self.tab.session.evaluate("document.getElementById('endText')"
                                                   ".textContent"), "Prismatollo has ended.")
        # Play again: a fresh run in the same page, from the intro.
        self.tab.click("#again")
        self.tab.wait_state("running")
        self.assertEqual(self.tab.session.evaluate("window.prismatollo.printed()"), "")
        self.assertFalse(self.tab.visible("#save"))
        self.tab.wait_screen(self.menu["menu"], "menu of the second run")

    def test_2_keyboard_route_at_local_time_with_sound(self):
        printed = self.play(KEYBOARD_ROUTE, self.tab.press, "?count-us=1")
        self.check_printout(printed)
        self.check_intro_sound()

    def check_intro_sound(self):
        buffers = self.tab.session.evaluate("soundBuffers")
        self.assertEqual(len(buffers), len(INTRO_BUFFERS_MS))
        for i, (buffer, expected_ms) in enumerate(zip(buffers, INTRO_BUFFERS_MS)):
            samples = array.array("f", base64.b64decode(buffer["samples"]))
            self.assertAlmostEqual(len(samples) * 1000 / buffer["rate"], expected_ms, delta=0.1)
            if i < len(INTRO_PITCHES_HZ):
                # The note sounds for 7/8 of its length: its strongest pitch.
                sounding = samples[:len(samples) * 7 // 8]
                pitch = strongest_pitch(sounding, buffer["rate"], INTRO_PITCHES_HZ[i])
                self.assertAlmostEqual(pitch, INTRO_PITCHES_HZ[i], delta=2, msg=f"note {i}")
                self.assertGreater(max(abs(x) for x in sounding), 0.1, f"note {i} is heard")

    def test_3_on_screen_keys_under_touch_emulation(self):
        tab = self.tab
        tab.session.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        try:
            tab.open(self.site.url("?count-us=1&mute"))
            tab.wait_state("waiting-to-start")
            self.assertTrue(tab.visible("#keys"))
            keys = tab.session.evaluate(
                "Array.from(document.querySelectorAll('#keys button'), (b) => b.dataset.key)")
            self.assertEqual(sorted(keys), sorted(ON_SCREEN_KEYS))
            # Large enough for a thumb, and outside the picture.
            canvas = tab.centre("#screen")
            for key in ON_SCREEN_KEYS:
                _, y, width, height = tab.centre(f'#keys button[data-key="{key}"]')
                self.assertGreaterEqual(min(width, height), 44, key)
                self.assertGreater(y - height / 2, canvas[1] + canvas[3] / 2 - 1, key)
            printed = self.play_from_start(
                TOUCH_ROUTE, lambda key: tab.tap(f'#keys button[data-key="{key}"]'),
                start=lambda: tab.tap("#start"))
            self.assertEqual(len(printed.split(b"\r\n")), 23)
        finally:
            tab.session.call("Emulation.setTouchEmulationEnabled", enabled=False)

    def test_4_a_bad_address_setting_shows_one_line_and_runs_nothing(self):
        tab = self.tab
        tab.open(self.site.url("?count-us=1&clock=25:00:00.00"))
        status = tab.wait_state("ended")
        self.assertEqual(status["exitStatus"], 2)
        self.assertEqual(tab.session.evaluate("document.getElementById('error').textContent"),
                         "prismatollo: clock must be HH:MM:SS.hh from 00:00:00.00 to "
                         "23:59:59.99, not \"25:00:00.00\"")
        self.assertTrue(tab.visible("#error"))
        self.assertFalse(tab.visible("#screen"))
        self.assertFalse(tab.visible("#start"))
        self.assertIsNone(tab.snapshot())

    def test_6_under_a_sub_path(self):
        tab = self.tab
        parent, name = os.path.split(os.path.abspath(SITE))
        site = Site(parent)
        try:
            tab.open(site.url(f"{name}/?count-us=1&mute"))
            tab.wait_state("waiting-to-start")
            tab.press("SPACE")
            tab.wait_screen(self.menu["menu"], "menu under a sub-path")
            tab.session.wait_for("navigator.serviceWorker.ready.then((r) => r.scope)",
                                 what="the service worker")
            self.assertEqual(tab.session.evaluate("navigator.serviceWorker.ready"
                                                  ".then((r) => r.scope)"), site.url(f"{name}/"))
        finally:
            site.stop()

    def test_7_the_game_keeps_its_keys_from_the_browser(self):
        tab = self.tab
        tab.open(self.site.url("?count-us=1&mute"))
        tab.wait_state("waiting-to-start")
        tab.press("SPACE")
        tab.wait_screen(self.menu["menu"], "menu")
        # Seen after the page's own handler: was the browser's action stopped?
        tab.session.evaluate("window.keptKeys = []; document.addEventListener('keydown', (e) =>"
                             " keptKeys.push([e.key, e.defaultPrevented]))")
        keys = [("Tab", "Tab", "", 9), ("F5", "F5", "", 116), ("ArrowUp", "ArrowUp", "", 38),
                ("Backspace", "Backspace", "", 8), ("PageDown", "PageDown", "", 34),
                ("q", "KeyQ", "q", 81)]
        for key, code, text, key_code in keys:
            for kind in ("keyDown", "keyUp"):
                tab.session.call("Input.dispatchKeyEvent", type=kind, key=key, code=code,
                                 text=text if kind == "keyDown" else "",
                                 windowsVirtualKeyCode=key_code)
        kept = tab.session.wait_for(f"keptKeys.length === {len(keys)} && keptKeys",
                                    what="the keys")
        self.assertEqual(kept, [[key, True] for key, _, _, _ in keys])
        # The menu drops them all and stands as it was.
        tab.wait_screen(self.menu["menu"], "menu after dropped keys")

    def test_8_without_audio_output_the_game_plays_silent(self):
        tab = self.tab
        hook = tab.session.call(
            "Page.addScriptToEvaluateOnNewDocument",
            source="window.AudioContext = function () { throw new Error('no audio device'); };")
        try:
            tab.open(self.site.url("?count-us=1"))
            tab.wait_state("waiting-to-start")
            tab.press("SPACE")
            tab.wait_screen(self.menu["menu"], "menu without sound")
        finally:
            tab.session.call("Page.removeScriptToEvaluateOnNewDocument",
                             identifier=hook["identifier"])
        self.assertEqual(tab.warnings, ["prismatollo: no audio output (no audio device); "
                                        "playing silent"])
        self.assertEqual(tab.session.evaluate("soundBuffers.length"), 0)

    def test_9_offline_after_one_visit(self):
        tab = self.tab
        tab.open(self.site.url("?count-us=1&mute"))
        tab.session.wait_for("navigator.serviceWorker.controller !== null", timeout=60,
                             what="the service worker to take the page")
        self.assertTrue(tab.session.evaluate(
            "caches.keys().then((names) => caches.open(names[0]))"
            ".then((cache) => cache.match('prismatollo.wasm')).then((r) => r !== undefined)"))
        manifest = tab.session.call("Page.getAppManifest")
        self.assertEqual(manifest.get("errors", []), [])
        self.assertEqual(tab.session.call("Page.getInstallabilityErrors")["installabilityErrors"],
                         [])
        self.site.stop()  # the network is gone
        tab.open(self.site.url("?count-us=1&mute"))
        tab.wait_state("waiting-to-start")
        tab.press("SPACE")
        tab.wait_state("running")
        tab.wait_screen(self.menu["menu"], "menu offline")

    def test_5_the_picture_follows_the_page_size(self):
        tab = self.tab
        tab.open(self.site.url("?count-us=1&mute"))
        tab.wait_state("waiting-to-start")
        tab.press("SPACE")
        tab.wait_screen(self.menu["menu"], "menu")
        try:
            sizes = [(800, 600, 1), (500, 900, 1), (1200, 500, 2), (640, 481, 1)]
            for width, height, ratio in sizes:
                tab.session.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                                 deviceScaleFactor=ratio, mobile=False)
                # The largest 4:3 picture in the page's area, in device pixels.
                fits = ("(() => { const s = document.getElementById('stage');"
                        " const c = document.getElementById('screen'); const r = devicePixelRatio;"
                        " const w = Math.floor(s.clientWidth * r),"
                        " h = Math.floor(s.clientHeight * r);"
                        " return c.width <= w && c.height <= h && (c.width === w || c.height === h)"
                        " && Math.abs(c.width * 3 - c.height * 4) <= 4"
                        f" && s.clientWidth === {width}"
                        " && Math.abs(c.getBoundingClientRect().width * r - c.width) < 1; })()")
                tab.session.wait_for(fits, what=f"the picture in {width}x{height} at {ratio}x")
                tab.wait_screen(self.menu["menu"], "menu after a new size")
        finally:
            tab.session.call("Emulation.clearDeviceMetricsOverride")


def main():
    global SITE, PROGRAM
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    SITE, PROGRAM = sys.argv[1], os.path.abspath(sys.argv[2])
    # Any further arguments name tests to run (BrowserTest.test_2_...).
    result = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
