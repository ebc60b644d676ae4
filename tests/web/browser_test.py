#!/usr/bin/env python3
"""Prismatollo in headless Chromium: the site served on 127.0.0.1, played
by keys and by on-screen keys, every screen compared with the native
headless program's screenshot of the same screen reached by the same keys,
and read through the accessibility tree as a screen reader reads it.

  browser_test.py SITE_FOLDER NATIVE_PROGRAM [TEST ...]

The tests run in a shuffled order (PRISMATOLLO_TEST_SEED repeats one).
"""
import array
import base64
import collections
import os
import queue
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))

import chromium  # noqa: E402
import native  # noqa: E402
from page import Site, Tab, command_line, run_tests, strongest_pitch  # noqa: E402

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

# The issue's road: intro, menu, a challenge by its keys, the verdict, the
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


# What a screen reader reads at each screen, from the page's live region.
TITLE = ["PRISMATOLLO ver 1.0", "Made by", "Talen Ostervand", "and", "Quil Vorlake",
         "(c) 1994 The Glimso Co."]
FIRST_JOKE = ["Yes, this is another Glimso program!!!", "<<NOT GLIMSO AS IN IDIOTIC....",
              "THE NAME OF THE COMPANY IS --THE GLIMSO COMPANY-- !!!>>"]
SECOND_JOKE = ["WELL...", "IT'S GOOD ENOUGH FOR", "A DUMB INTRO ANYWAY!",
               "Oh yeh, this is version 1.0.", "Just in case you were wondering."]
MENU = ["Main Menu", "(1) Begin Challenge", "(2) Help", "(3) Quit", "Please enter your choice:"]
HELP = ["H e l p", "Purpose: The idea of this program", "is to match the colour of the",
        "background with the colour of", "the inner circle.",
        "Controls: The control keys that", "you can use are:",
        "Blue: Up - `1'", "Down - `Q'", "Red: Up - `2'", "Down - `W'", "Green: Up - `3'",
        "Down - `E'", "Hit ENTER ( < ) when you", "think that the colours match.",
        "Hit `X' to end early.", "Hit any key"]
BAR_LABELS = ["B R G"]
CREDITS = ["Credits", "-------"] + [
    f"{job}: Quil Vorlake and Talen Ostervand"
    for job in ["Designed By", "Programed By", "Creative Consultants", "Wardrobe Designed By",
                "Credits By", "Graphics By", "Colours By", "Makeup By", "Music By", "Sound By"]]
APPEAL = [
    "If you are enjoying this program, the creators would greatly appreciate",
    "it if you sent a small donation of five (5) Dollars if you plan to keep",
    "on using the program, so that we can continue making interesting programs",
    "like this one. If you send us money, we will send you the newest update",
    "of this program and it won't have this annoying message. Also, you will",
    "get an icon to use this program through Windows. And, as a bonus, we",
    "send you a list of all our current and future games and programs.",
    "To obtain an order form, press `D' and make sure that your printer is on.",
    "We would greatly appreciate your small donation.",
    "Hope to hear from you soon,", "Talen and Quil"]
APPEAL_PROMPT = ["< Donation form >", "< Any key to exit >"]
# One verdict line for each colour, red, blue, green, as the challenge ended.
VERDICT_LINE = re.compile(r"(You did it! (?P<perfect>\w+) is a Perfect match!|"
                          r"(?P<far>\w+) was too (high|low)\.?|"
                          r"Close, (?P<close>\w+) was only \d+ too (high|low))")
# Every text added to the live region, in order, as a screen reader hears it.
READER_HOOK = """
window.readerAdded = [];
new MutationObserver((records) => {
  for (const record of records) {
    for (const node of record.addedNodes) readerAdded.push(node.textContent);
  }
}).observe(document.getElementById('reader'), {childList: true, subtree: true});
"""
# Layout shifts since the page began, as a PerformanceObserver sees them.
SHIFT_HOOK = """
window.layoutShifts = [];
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) layoutShifts.push(entry.value);
}).observe({type: 'layout-shift', buffered: true});
"""
PHONE_INSETS = {"top": 47, "bottom": 34, "left": 0, "right": 0}
NEXT_FRAMES = ("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame("
               "() => setTimeout(done, 0))))")

# The browser's own keys: focus moves, fullscreen, the developer tools.
BROWSER_KEYS = [("Tab", "Tab", "", 9), ("F11", "F11", "", 122), ("F12", "F12", "", 123)]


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
        self.tab.messages.clear()

    def tearDown(self):
        self.assertEqual(self.tab.errors, [], "console errors or exceptions on the page")

    def open_to_menu(self, query="?count-us=1&mute", site=None, what="menu"):
        self.tab.open_to_menu((site or self.site).url(query), self.menu["menu"], what)

    def test_the_page_waits_to_start_only_once_the_program_does(self):
        # Until the program has shown the start overlay a key starts nothing,
        # so the page says it is still loading: held up before the wasm
        # arrives, it is, and a key then starts nothing.
        tab = self.tab
        paused = queue.Queue()
        listener = (lambda method, params: paused.put(params["requestId"])
                    if method == "Fetch.requestPaused" else None)
        tab.session.listeners.append(listener)
        # From the server, whatever an earlier test left in a cache or a worker.
        tab.session.call("Network.enable")
        tab.session.call("Network.setCacheDisabled", cacheDisabled=True)
        tab.session.call("Network.setBypassServiceWorker", bypass=True)
        tab.session.call("Fetch.enable", patterns=[{"urlPattern": "*.wasm"}])
        try:
            tab.session.call("Page.navigate", url=self.site.url("?count-us=1&mute"))
            held = paused.get(timeout=30)
            tab.session.wait_for("window.prismatollo !== undefined", what="the page's script")
            self.assertEqual(tab.status()["state"], "loading")
            self.assertFalse(tab.visible("#start"))
            tab.press("SPACE")
            tab.session.call("Fetch.continueRequest", requestId=held)
        finally:
            tab.session.call("Fetch.disable")
            tab.session.listeners.remove(listener)
            tab.session.call("Network.setBypassServiceWorker", bypass=False)
            tab.session.call("Network.setCacheDisabled", cacheDisabled=False)
            tab.session.call("Network.disable")
        tab.wait_state("waiting-to-start")
        self.assertTrue(tab.visible("#start"))
        tab.press("SPACE")
        tab.wait_state("running")
        tab.wait_screen(self.menu["menu"], "menu")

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

    def test_keyboard_route_at_a_set_clock_then_play_again(self):
        printed = self.play(KEYBOARD_ROUTE, self.tab.press, "?count-us=1&clock=23:59:59.00&mute")
        self.check_printout(printed)
        self.assertEqual(self.tab.session.evaluate("document.getElementById('endText')"
                                                   ".textContent"), "Prismatollo has ended.")
        # Play again: a fresh run in the same page, from the intro, the game
        # with the focus again.
        self.tab.click("#again")
        self.tab.wait_state("running")
        self.assertEqual(self.tab.session.evaluate("document.activeElement.id"), "screen")
        self.assertEqual(self.tab.session.evaluate("window.prismatollo.printed()"), "")
        self.assertFalse(self.tab.visible("#save"))
        self.tab.wait_screen(self.menu["menu"], "menu of the second run")

    def test_keyboard_route_at_local_time_with_sound(self):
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

    def test_on_screen_keys_under_touch_emulation(self):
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

    def test_clicks_on_on_screen_keys_type_each_key_once(self):
        # A mouse (pointer down, then click) and a click with no pointer (a
        # keyboard or an assistive tool) in turn: each press is one key.
        tab = self.tab
        tab.open(self.site.url("?count-us=1&mute&touch"))
        tab.wait_state("waiting-to-start")
        presses = []

        def press(key):
            selector = f'#keys button[data-key="{key}"]'
            if len(presses) % 2 == 0:
                tab.click(selector)
            else:
                tab.session.evaluate(f"document.querySelector({selector!r}).click()")
            presses.append(key)
        printed = self.play_from_start(TOUCH_ROUTE, press, start=lambda: tab.click("#start"))
        self.assertEqual(len(printed.split(b"\r\n")), 23)

    def key_names(self, keys):
        """Each key's accessible name, with " (unavailable)" where it is so marked."""
        names = []
        for key in keys:
            name, disabled = self.tab.accessible(f'#keys button[data-key="{key}"]')
            names.append(name + (" (unavailable)" if disabled else ""))
        return names

    def test_a_screen_reader_reads_every_screen(self):
        # Slow enough counts that each screen of the intro stands a while.
        tab = self.tab
        tab.open(self.site.url("?count-us=100&mute&touch"))
        tab.wait_state("waiting-to-start")
        self.assertFalse(tab.shown("#keys"), "keys on the start page")
        tab.session.evaluate(READER_HOOK)
        tab.press("SPACE")
        tab.wait_reader(TITLE, "the intro's title, makers and notice")
        # The game has the focus, as an application a screen reader passes keys to.
        self.assertEqual(tab.session.evaluate("document.activeElement.id"), "screen")
        node = tab.session.call("Accessibility.getFullAXTree")["nodes"]
        self.assertIn(("application", "Prismatollo: keys go to the game"),
                      [(n.get("role", {}).get("value"), n.get("name", {}).get("value"))
                       for n in node])
        self.assertFalse(tab.shown("#keys"), "keys while the intro takes none")
        tab.wait_reader(FIRST_JOKE, "the first joke")
        tab.wait_reader(SECOND_JOKE, "the second joke")
        tab.wait_reader(MENU, "the menu")
        self.assertTrue(tab.shown("#keys"))
        self.assertEqual(self.key_names(["1", "2", "3", "Q"]),
                         ["1, Begin Challenge", "2, Help", "3, Quit", "Q (unavailable)"])
        tab.press("2")
        tab.wait_reader(HELP, "the help page")
        self.assertEqual(self.key_names(["SPACE", "D"]), ["SPACE, continue", "D, continue"])
        tab.press("SPACE")
        tab.wait_reader(MENU, "the menu again")
        tab.press("1")
        tab.wait_reader(BAR_LABELS, "the challenge's labels")
        self.assertEqual(
            self.key_names(["1", "Q", "2", "W", "3", "E", "ENTER", "X", "SPACE"]),
            ["1, blue up", "Q, blue down", "2, red up", "W, red down", "3, green up",
             "E, green down", "ENTER, the colours match", "X, end early",
             "SPACE (unavailable)"])
        tab.press("ENTER")
        verdict = tab.session.wait_for("(() => { const t = Array.from("
                                       "document.querySelectorAll('#reader p'), (p) => "
                                       "p.textContent); return t.length > 1 && t; })()",
                                       what="the verdict")
        tab.wait_reader(verdict, "the verdict")
        lines = [text for text in verdict if text not in BAR_LABELS]
        self.assertIn(verdict.index("B R G"), (1, 2))  # the labels' row reads after red
        colours = []
        for line in lines[:3]:
            match = VERDICT_LINE.fullmatch(line)
            self.assertIsNotNone(match, line)
            colours.append(match.group("perfect") or match.group("far") or match.group("close"))
        self.assertEqual(colours, ["Red", "Blue", "Green"])
        self.assertEqual(lines[3:], ["You are an excellent Player!", "You got them all correct!"]
                         if len(lines) > 3 else [])
        self.assertEqual(self.key_names(["SPACE"]), ["SPACE, continue"])
        tab.press("SPACE")
        tab.wait_reader(MENU, "the menu after the verdict")
        tab.press("3")
        tab.wait_reader(CREDITS, "the credits")
        self.assertFalse(tab.shown("#keys"), "keys while the credits take none")
        tab.wait_reader(APPEAL, "the appeal")
        tab.wait_reader(APPEAL + APPEAL_PROMPT, "the appeal's prompts")
        self.assertTrue(tab.shown("#keys"))
        self.assertEqual(self.key_names(["D", "SPACE"]), ["D, Donation form", "SPACE, exit"])
        tab.press("SPACE")
        self.assertEqual(tab.wait_state("ended")["exitStatus"], 0)
        self.assertFalse(tab.shown("#keys"), "keys on the end page")
        # Each text was announced once, as its screen came, and nothing twice
        # while it stood (the title is written again at each step of its fade).
        heard = TITLE + FIRST_JOKE + SECOND_JOKE + MENU + HELP + MENU + BAR_LABELS + [
            line for line in verdict if line not in BAR_LABELS] + MENU + CREDITS + APPEAL + \
            APPEAL_PROMPT
        self.assertEqual(tab.session.evaluate("readerAdded"), heard)

    def test_sound_starts_after_a_real_gesture(self):
        tab = self.tab
        tab.session.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        try:
            tab.open(self.site.url("?count-us=1"))
            tab.wait_state("waiting-to-start")
            tab.tap("#start")
            tab.wait_state("running")
            tab.wait_screen(self.menu["menu"], "menu")
        finally:
            tab.session.call("Emulation.setTouchEmulationEnabled", enabled=False)
        made = tab.session.evaluate("audioContexts")
        self.assertEqual(len(made), 1, made)
        self.assertNotEqual(made[0]["event"], "pointerdown", made)
        self.assertTrue(made[0]["allowed"], made)
        buffers = tab.session.evaluate("soundBuffers.map((b) => b.state)")
        self.assertEqual(buffers, ["running"] * len(INTRO_BUFFERS_MS))
        self.assertEqual([m for m in tab.messages if "not allowed to start" in m], [])

    def test_the_page_keeps_its_layout_on_a_desktop_and_a_phone(self):
        tab = self.tab
        hook = tab.session.call("Page.addScriptToEvaluateOnNewDocument", source=SHIFT_HOOK)
        try:
            for width, height, ratio, phone in [(1280, 800, 1, False), (390, 844, 3, True)]:
                with self.subTest(width=width, height=height):
                    tab.session.call("Emulation.setDeviceMetricsOverride", width=width,
                                     height=height, deviceScaleFactor=ratio, mobile=phone)
                    tab.session.call("Emulation.setTouchEmulationEnabled", enabled=phone,
                                     maxTouchPoints=5)
                    # A phone's notch and home bar, where viewport-fit=cover lets the page go.
                    insets = PHONE_INSETS if phone else {}
                    tab.session.call("Emulation.setSafeAreaInsetsOverride", insets=insets)
                    self.check_layout(phone)
                    # Nothing of the page under the notch or the home bar.
                    top, bottom = tab.session.evaluate(
                        "[document.getElementById('stage').getBoundingClientRect().top,"
                        " document.getElementById('dock').getBoundingClientRect().bottom]")
                    self.assertGreaterEqual(top, insets.get("top", 0))
                    self.assertLessEqual(bottom, height - insets.get("bottom", 0))
        finally:
            tab.session.call("Emulation.setSafeAreaInsetsOverride", insets={})
            tab.session.call("Page.removeScriptToEvaluateOnNewDocument",
                             identifier=hook["identifier"])
            tab.session.call("Emulation.setTouchEmulationEnabled", enabled=False)
            tab.session.call("Emulation.clearDeviceMetricsOverride")

    def check_layout(self, phone):
        tab = self.tab
        tab.open(self.site.url("?count-us=1&mute"))
        tab.wait_state("waiting-to-start")
        tab.session.wait_for("window.prismatollo.firstFrameMs !== null", what="the first frame")
        tab.session.evaluate(NEXT_FRAMES)
        shifts = tab.session.evaluate("layoutShifts")
        self.assertLess(sum(shifts), 0.01, shifts)
        self.assertTrue(tab.session.evaluate(
            "document.querySelector('meta[name=description]').content.length > 50"))
        self.assertEqual(self.line_boxes("#start"), 1, "the start panel wraps")
        place = tab.centre("#screen")
        self.assertGreaterEqual(min(tab.centre("#fullscreen")[2:]), 44)
        # The fullscreen button goes fullscreen and back, and starts nothing.
        for name in ["Leave fullscreen", "Fullscreen"]:
            (tab.tap if phone else tab.click)("#fullscreen")
            tab.session.wait_for(f"document.getElementById('fullscreen').textContent === "
                                 f"{name!r}", what=name)
        self.assertEqual(tab.status()["state"], "waiting-to-start")
        press = (lambda key: tab.tap(f'#keys button[data-key="{key}"]')) if phone else tab.press
        (lambda: tab.tap("#start") if phone else tab.press("SPACE"))()
        tab.wait_state("running")
        tab.wait_screen(self.menu["menu"], "menu")
        self.assertEqual(tab.centre("#screen"), place, "the picture moved at the start")
        press("3")
        tab.wait_reader(APPEAL + APPEAL_PROMPT, "the appeal's prompts")
        press("D")
        tab.wait_state("ended")
        self.assertTrue(tab.visible("#save"))
        self.assertGreaterEqual(min(tab.centre("#save")[2:]), 44, "the save link")
        self.assertEqual(self.line_boxes("#endText"), 1, "the end panel wraps")
        self.assertGreaterEqual(min(tab.centre("#again")[2:]), 44, "the play-again button")
        self.assertFalse(tab.shown("#keys"), "keys on the end page")
        self.assertEqual(tab.centre("#screen"), place, "the picture moved at the end")

    def line_boxes(self, selector):
        return self.tab.session.evaluate(
            f"(() => {{ const range = document.createRange();"
            f" range.selectNodeContents(document.querySelector({selector!r}));"
            " return new Set(Array.from(range.getClientRects(), (r) => r.top)).size; })()")

    def test_a_bad_address_setting_shows_one_line_and_runs_nothing(self):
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

    def test_under_a_sub_path(self):
        tab = self.tab
        parent, name = os.path.split(os.path.abspath(SITE))
        site = Site(parent)
        try:
            self.open_to_menu(f"{name}/?count-us=1&mute", site=site, what="menu under a sub-path")
            tab.session.wait_for("navigator.serviceWorker.ready.then((r) => r.scope)",
                                 what="the service worker")
            self.assertEqual(tab.session.evaluate("navigator.serviceWorker.ready"
                                                  ".then((r) => r.scope)"), site.url(f"{name}/"))
        finally:
            site.stop()

    def test_the_game_keeps_its_keys_from_the_browser(self):
        tab = self.tab
        tab.open(self.site.url("?count-us=1&mute"))
        tab.wait_state("waiting-to-start")
        # Seen after the page's own handler: was the browser's action stopped?
        tab.session.evaluate("window.keptKeys = []; document.addEventListener('keydown', (e) =>"
                             " keptKeys.push([e.key, e.defaultPrevented]))")
        # The browser's keys neither start the page nor are kept from the browser.
        self.dispatch_keys(BROWSER_KEYS)
        tab.session.wait_for(f"keptKeys.length === {len(BROWSER_KEYS)}", what="the keys")
        self.assertEqual(tab.status()["state"], "waiting-to-start")
        tab.press("SPACE")
        tab.wait_state("running")
        tab.wait_screen(self.menu["menu"], "menu")
        tab.session.evaluate("window.keptKeys = []")
        keys = [("F5", "F5", "", 116), ("ArrowUp", "ArrowUp", "", 38),
                ("Backspace", "Backspace", "", 8), ("PageDown", "PageDown", "", 34),
                ("q", "KeyQ", "q", 81)] + BROWSER_KEYS
        self.dispatch_keys(keys)
        kept = tab.session.wait_for(f"keptKeys.length === {len(keys)} && keptKeys",
                                    what="the keys")
        self.assertEqual(kept, [[key, (key, code, text, key_code) not in BROWSER_KEYS]
                                for key, code, text, key_code in keys])
        # The menu drops them all and stands as it was.
        tab.wait_screen(self.menu["menu"], "menu after dropped keys")

    def dispatch_keys(self, keys):
        for key, code, text, key_code in keys:
            for kind in ("keyDown", "keyUp"):
                self.tab.session.call("Input.dispatchKeyEvent", type=kind, key=key, code=code,
                                      text=text if kind == "keyDown" else "",
                                      windowsVirtualKeyCode=key_code)

    def test_without_audio_output_the_game_plays_silent(self):
        tab = self.tab
        hook = tab.session.call(
            "Page.addScriptToEvaluateOnNewDocument",
            source="window.AudioContext = function () { throw new Error('no audio device'); };")
        try:
            self.open_to_menu("?count-us=1", what="menu without sound")
        finally:
            tab.session.call("Page.removeScriptToEvaluateOnNewDocument",
                             identifier=hook["identifier"])
        self.assertEqual(tab.warnings, ["prismatollo: no audio output (no audio device); "
                                        "playing silent"])
        self.assertEqual(tab.session.evaluate("soundBuffers.length"), 0)

    def test_offline_after_one_visit(self):
        tab = self.tab
        site = Site(SITE)  # a site of its own, whose network can go
        try:
            tab.open(site.url("?count-us=1&mute"))
            tab.session.wait_for("navigator.serviceWorker.controller !== null", timeout=60,
                                 what="the service worker to take the page")
            self.assertTrue(tab.session.evaluate(
                "caches.keys().then((names) => caches.open(names[0])).then((cache) => cache.match("
                "document.querySelector('link[type=\"application/wasm\"]').href))"
                ".then((r) => r !== undefined)"))
            manifest = tab.session.call("Page.getAppManifest")
            self.assertEqual(manifest.get("errors", []), [])
            self.assertEqual(
                tab.session.call("Page.getInstallabilityErrors")["installabilityErrors"], [])
        finally:
            site.stop()  # the network is gone
        self.open_to_menu(site=site, what="menu offline")

    def test_the_picture_follows_the_page_size(self):
        tab = self.tab
        self.open_to_menu()
        try:
            for width, height, ratio in [(800, 600, 1), (500, 900, 1), (1200, 500, 2),
                                         (640, 481, 1)]:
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
    # Any further arguments name tests to run (BrowserTest.test_...).
    SITE, PROGRAM, names = command_line(__doc__)
    return run_tests(names)


if __name__ == "__main__":
    sys.exit(main())
