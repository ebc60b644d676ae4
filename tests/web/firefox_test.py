#!/usr/bin/env python3
"""Prismatollo in Debian's Firefox ESR (headless, over WebDriver BiDi),
served by nginx: the whole keyboard road, every screen equal to the native
headless program's screen reached by the same keys, the printout, and no
console error.

  firefox_test.py SITE_FOLDER NATIVE_PROGRAM
"""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))

import firefox  # noqa: E402
import native  # noqa: E402
from browser_test import KEYBOARD_ROUTE  # noqa: E402
from page import Game, Site, command_line, run_tests  # noqa: E402

SITE = None
PROGRAM = None
COUNT_US = 1
# The print dialog would wait for a person: count the requests instead.
PRINT_HOOK = "window.printRequests = 0; window.print = () => { window.printRequests += 1; };"


class FirefoxTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = Site(SITE)
        cls.browser = firefox.Firefox()
        cls.browser.add_preload(PRINT_HOOK)
        cls.game = Game(cls.browser)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.site.stop()

    def test_the_keyboard_road_plays_as_the_native_program(self):
        browser = self.browser
        browser.navigate(self.site.url("?count-us=1&mute"))
        browser.wait_for("window.prismatollo !== undefined", what="the page")
        self.game.wait_state("waiting-to-start")
        browser.press("SPACE")
        self.game.wait_state("running")
        menu, _ = native.run_route(PROGRAM, [], COUNT_US)
        self.game.wait_screen(menu["menu"], "menu")
        screens = None
        for at, step in enumerate(KEYBOARD_ROUTE):
            browser.press(step.key)
            if screens is None and step.shot == "challenge":
                seed = browser.wait_for("window.prismatollo.status().seedClock !== null && "
                                        "window.prismatollo.status().seedClock",
                                        what="the challenge's seed")
                screens, printed = native.run_route(PROGRAM, KEYBOARD_ROUTE, COUNT_US, seed)
            if step.shot:
                # Screens before the challenge do not depend on the clock.
                reference = screens if screens is not None else native.run_route(
                    PROGRAM, KEYBOARD_ROUTE[:at + 1], COUNT_US)[0]
                self.game.wait_screen(reference[step.shot], step.shot)
        status = self.game.wait_state("ended")
        self.assertEqual(status["exitStatus"], 0)
        self.game.wait_screen(screens["end"], "end")
        self.assertEqual(browser.evaluate("window.prismatollo.printed()").encode("latin-1"),
                         printed)
        self.assertEqual(len(printed.split(b"\r\n")), 23)  # 22 lines, each with its line end
        self.assertEqual(browser.evaluate("window.printRequests"), 1)
        self.assertEqual(browser.evaluate(
            "document.getElementById('printout').textContent").encode("latin-1"), printed)
        self.assertEqual(browser.errors, [], "console errors on the page")


def main():
    global SITE, PROGRAM
    SITE, PROGRAM, names = command_line(__doc__)
    return run_tests(names)


if __name__ == "__main__":
    sys.exit(main())
