#!/usr/bin/env python3
"""Prismatollo's site behind Debian's nginx, as a deployer serves it: the
types, compression and cache headers of the site's own configuration; a
new build reaching a visitor by the second reload under the site's
headers, stock nginx headers and a year's lifetime on every file; two
builds under one origin both playing offline, at their addresses with and
without the final slash; and a first visit fetching each file once.

  nginx_test.py PROGRAM_FOLDER NATIVE_PROGRAM [TEST ...]

PROGRAM_FOLDER holds the build's prismatollo.js and prismatollo.wasm
(build-web/program after scripts/web.sh); the sites are laid out from it.
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))

import chromium  # noqa: E402
import native  # noqa: E402
import serve_site  # noqa: E402
import web_site  # noqa: E402
from page import Tab, command_line, run_tests  # noqa: E402

PROGRAM_FOLDER = None
PROGRAM = None
COUNT_US = 1
MONTH_S = 30 * 24 * 60 * 60
YEAR = "public, max-age=31536000, immutable"

# The type each of the site's files is sent with.
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json; charset=utf-8",
    ".svg": "image/svg+xml; charset=utf-8",
    ".png": "image/png",
}


def lay_out_build(folder, mark):
    """A site in `folder` whose script sets window.prismatolloBuild to `mark`:
    two marks are two builds, with their own hashes and names; its build
    hash. (No compressed copies: nginx sends the files as they are.)"""
    with tempfile.TemporaryDirectory(prefix="prismatollo-program-") as program:
        shutil.copyfile(os.path.join(PROGRAM_FOLDER, "prismatollo.wasm"),
                        os.path.join(program, "prismatollo.wasm"))
        with open(os.path.join(PROGRAM_FOLDER, "prismatollo.js"), encoding="utf-8") as f:
            script = f.read()
        with open(os.path.join(program, "prismatollo.js"), "w", encoding="utf-8") as f:
            f.write(f"window.prismatolloBuild = {mark!r};\n" + script)
        return web_site.lay_out(program, folder)


def age(folder, seconds):
    then = time.time() - seconds
    for name in os.listdir(folder):
        os.utime(os.path.join(folder, name), (then, then))


def get(url, encoding=None):
    headers = {"Accept-Encoding": encoding} if encoding else {}
    request = urllib.request.Request(url, headers=headers)
    try:
        with urllib.request.urlopen(request) as response:
            return response.status, response.headers, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


class NginxTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="prismatollo-sites-")
        os.chmod(cls.root, 0o755)  # nginx reads it as nobody when run by root
        cls.browser = chromium.Chromium()
        cls.tab = Tab(cls.browser)
        cls.menu, _ = native.run_route(PROGRAM, [], COUNT_US)

    @classmethod
    def tearDownClass(cls):
        cls.tab.session.close()
        cls.browser.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.tab.errors.clear()
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        self.assertEqual(self.tab.errors, [], "console errors or exceptions on the page")

    def serve(self, folder, headers=serve_site.SITE):
        server = serve_site.Server(folder, headers=headers, access_log=serve_site.FILE)
        self.servers.append(server)
        return server

    def folder(self, *parts):
        path = os.path.join(self.root, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def wait_for_worker(self):
        self.tab.session.wait_for("navigator.serviceWorker.controller !== null", timeout=60,
                                  what="the service worker to take the page")

    def wait_for_registration(self, doorway):
        """Waits until the worker registered for `doorway` (a folder's
        address without its final slash) is active."""
        self.tab.session.wait_for(
            f"navigator.serviceWorker.getRegistration('/{doorway}').then((r) => r !== undefined"
            f" && r.scope === location.origin + '/{doorway}' && r.active !== null &&"
            " r.active.state === 'activated')", what=f"the worker for /{doorway}")

    def build_mark(self):
        return self.tab.session.evaluate("window.prismatolloBuild")

    def test_1_types_compression_and_cache_headers(self):
        site = self.folder("headers", "game")
        lay_out_build(site, "A")
        web_site.compress_all(site)
        server = self.serve(os.path.dirname(site))
        names = sorted(name for name in os.listdir(site) if not name.endswith((".gz", ".br")))
        self.assertEqual(len(names), 8, names)
        for name in names:
            path = os.path.join(site, name)
            with open(path, "rb") as f:
                plain = f.read()
            suffix = os.path.splitext(name)[1]
            hashed = name.startswith("prismatollo.")
            for encoding, packed in (("br", ".br"), ("gzip", ".gz"), (None, None)):
                status, headers, body = get(server.url(f"game/{name}"), encoding)
                what = f"{name} with {encoding}"
                self.assertEqual(status, 200, what)
                self.assertEqual(headers["Content-Type"], TYPES[suffix], what)
                self.assertEqual(headers["Cache-Control"], YEAR if hashed else "no-cache", what)
                self.assertEqual(headers["X-Content-Type-Options"], "nosniff", what)
                if packed is not None and suffix != ".png":
                    self.assertEqual(headers["Content-Encoding"], encoding, what)
                    with open(path + packed, "rb") as f:
                        self.assertEqual(body, f.read(), what)
                    self.assertIn("Accept-Encoding", headers["Vary"], what)
                else:
                    self.assertIsNone(headers["Content-Encoding"], what)
                    self.assertEqual(body, plain, what)
            if suffix != ".png":
                # The copies hold the file itself.
                with open(path + ".gz", "rb") as f:
                    self.assertEqual(gzip.decompress(f.read()), plain, name)
                unpacked = subprocess.run(["brotli", "-d", "-c", path + ".br"], check=True,
                                          capture_output=True).stdout
                self.assertEqual(unpacked, plain, name)
        _, headers, _ = get(server.url("game/sw.js"))
        self.assertEqual(headers["Service-Worker-Allowed"], "/game")
        _, headers, _ = get(server.url("game/"))
        self.assertEqual(headers["Content-Type"], TYPES[".html"])
        # The address without the slash is sent on to the folder.
        opener = urllib.request.build_opener(NoRedirect)
        try:
            opener.open(server.url("game"))
            self.fail("no redirect")
        except urllib.error.HTTPError as error:
            self.assertEqual((error.code, error.headers["Location"]), (301, "/game/"))

    def test_2_a_new_build_runs_by_the_second_reload(self):
        # Files a month old: a cache without Cache-Control keeps them for
        # days by their age alone.
        for headers in (serve_site.STOCK, serve_site.LONG, serve_site.SITE):
            with self.subTest(headers=headers):
                site = self.folder("update", headers, "game")
                lay_out_build(site, "old")
                age(site, MONTH_S)
                server = self.serve(os.path.dirname(site), headers)
                self.tab.open(server.url("game/?count-us=1&mute"))
                self.wait_for_worker()
                if headers == serve_site.SITE:
                    # The doorway's registration fetches the worker's script
                    # once: not while the new build is being laid out.
                    self.wait_for_registration("game")
                self.assertEqual(self.build_mark(), "old")
                new_hash = lay_out_build(site, "new")
                marks = []
                for reload in (1, 2):
                    self.tab.reload(f"reload {reload}")
                    marks.append(self.build_mark())
                    if reload == 1:
                        # The new worker keeps the new build, the old cache goes.
                        self.tab.session.wait_for(
                            f"caches.keys().then((names) => names.length === 1 && "
                            f"names[0].endsWith(' {new_hash}'))", timeout=60,
                            what="the new build's cache alone")
                self.assertEqual(marks[1], "new", f"reloads ran {marks}")
                self.tab.wait_state("waiting-to-start")

    def test_3_two_builds_under_one_origin_play_offline_with_and_without_the_slash(self):
        root = self.folder("two")
        hashes = {"a": lay_out_build(self.folder("two", "a"), "A"),
                  "ab": lay_out_build(self.folder("two", "ab"), "AB")}
        server = self.serve(root)
        for name in hashes:
            self.tab.open(server.url(f"{name}/?count-us=1&mute"))
            self.wait_for_worker()
            self.wait_for_registration(name)
        # Each build's cache is its own folder's, and each kept its own.
        names = self.tab.session.evaluate("caches.keys()")
        self.assertEqual(sorted(names), sorted(f"prismatollo {server.url(name + '/')} {build}"
                                               for name, build in hashes.items()))
        port = server.port
        server.stop()  # the network is gone
        for name, mark in (("a", "A"), ("ab", "AB")):
            for address in (f"{name}/", name):
                url = f"http://127.0.0.1:{port}/{address}?count-us=1&mute"
                self.tab.open_to_menu(url, self.menu["menu"], f"the menu offline at /{address}")
                self.assertEqual(self.build_mark(), mark, address)
                self.assertEqual(self.tab.session.evaluate("location.pathname"), f"/{name}/")
                self.assertEqual(self.tab.session.evaluate("location.search"),
                                 "?count-us=1&mute")

    def test_4_a_first_visit_fetches_each_file_once(self):
        site = self.folder("first", "game")
        lay_out_build(site, "A")
        server = self.serve(os.path.dirname(site))
        # The address a visitor types: the worker asks for the same page.
        self.tab.open(server.url("game/"))
        self.wait_for_worker()
        kept = ["/game/", "/game/manifest.webmanifest", "/game/icon.svg",
                "/game/icon-192.png", "/game/icon-512.png"]
        kept += [f"/game/{name}" for name in os.listdir(site) if name.startswith("prismatollo.")
                 and name.endswith((".js", ".wasm"))]
        self.tab.session.wait_for(
            "caches.keys().then((names) => caches.open(names[0])).then((c) => c.keys())"
            f".then((keys) => keys.length === {len(kept)})", what="the files kept")
        full = {}
        for path, status, _ in server.requests():
            if status == 200:
                path = "/game/" if path == "/game/index.html" else path
                full[path] = full.get(path, 0) + 1
        for path in kept:
            self.assertEqual(full.get(path, 0), 1, f"{path}: {full}")


def main():
    global PROGRAM_FOLDER, PROGRAM
    PROGRAM_FOLDER, PROGRAM, names = command_line(__doc__)
    return run_tests(names)


if __name__ == "__main__":
    sys.exit(main())
