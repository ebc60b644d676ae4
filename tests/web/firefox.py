"""Debian's Firefox ESR, headless, driven over WebDriver BiDi on its
--remote-debugging-port websocket: a fresh profile, one tab, scripts,
keys, and every console error the page meets."""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

import websocket

from json_socket import JsonSocket

FIREFOX = "/usr/bin/firefox-esr"
# A quiet profile: no first-run pages, updates or reports, nothing fetched
# from outside.
PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "media.autoplay.default": 0,
    "remote.active-protocols": 1,
}
# WebDriver's names of the keys the game takes that are not their letters.
KEYS = {"ENTER": "\ue007", "SPACE": " "}


class BidiError(RuntimeError):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Firefox(JsonSocket):
    """One headless Firefox with a fresh profile and a BiDi session on its
    first tab; close() ends it."""

    error = BidiError
    poll_seconds = 0.05

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="prismatollo-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in PREFERENCES.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self.port = free_port()
        environment = dict(os.environ, MOZ_HEADLESS="1")
        self.process = subprocess.Popen(
            [FIREFOX, "--headless", "--no-remote", "--profile", self.profile,
             f"--remote-debugging-port={self.port}", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        self.errors = []
        super().__init__(self._connect())
        self.call("session.new", capabilities={})
        self.call("session.subscribe", events=["log.entryAdded"])
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]

    def _connect(self):
        deadline = time.monotonic() + 60
        while True:
            if self.process.poll() is not None:
                raise RuntimeError("firefox ended at start")
            try:
                return websocket.create_connection(f"ws://127.0.0.1:{self.port}/session",
                                                   timeout=120, suppress_origin=True)
            except (OSError, websocket.WebSocketException):
                if time.monotonic() > deadline:
                    raise RuntimeError("firefox did not open its BiDi port")
                time.sleep(0.2)

    def event(self, message):
        params = message.get("params", {})
        if message.get("method") == "log.entryAdded" and params.get("level") == "error":
            self.errors.append(params.get("text", ""))

    def failure(self, answer):
        if answer.get("type") != "error":
            return None
        return f"{answer.get('error')}: {answer.get('message')}"

    def evaluate(self, expression):
        """The value of `expression` (awaited), as JSON."""
        result = self.call("script.evaluate", awaitPromise=True,
                           target={"context": self.context},
                           expression=f"(async () => JSON.stringify(await ({expression})))()")
        if result.get("type") == "exception":
            raise BidiError(f"{expression}: {result['exceptionDetails'].get('text')}")
        value = result["result"].get("value")
        return None if value is None else json.loads(value)

    def add_preload(self, source):
        self.call("script.addPreloadScript", functionDeclaration=f"() => {{ {source} }}")

    def navigate(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def press(self, name):
        key = KEYS.get(name, name)
        self.call("input.performActions", context=self.context, actions=[{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}])

    def close(self):
        try:
            self.call("session.end", timeout=10)
        except Exception:
            pass
        try:
            self.socket.close()
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
