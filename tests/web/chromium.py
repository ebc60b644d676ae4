"""Headless Chromium driven over the DevTools protocol, for the browser
tests and figures: a fresh profile, one page, commands and events."""
import json
import os
import queue
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket

from json_socket import JsonSocket

CHROMIUM = "/usr/bin/chromium"
FLAGS = [
    "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--remote-debugging-port=0", "--autoplay-policy=user-gesture-required",
    "--window-size=1024,768",
]


class ProtocolError(RuntimeError):
    pass


class Chromium:
    """One headless browser with a fresh profile; close() ends it."""

    def __init__(self, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix="prismatollo-chromium-")
        flags = list(FLAGS) + list(extra_flags) + [f"--user-data-dir={self.profile}"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        self.process = subprocess.Popen([CHROMIUM, *flags, "about:blank"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.port = self._wait_for_port()

    def _wait_for_port(self):
        # Chromium writes the port it took into the profile once it listens.
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended at start: " +
                                   self.process.stderr.read().decode(errors="replace")[-2000:])
            try:
                with open(port_file) as f:
                    lines = f.read().split()
                if lines:
                    return int(lines[0])
            except (FileNotFoundError, ValueError):
                pass
            time.sleep(0.05)
        raise RuntimeError("chromium did not open its DevTools port")

    def targets(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list") as response:
            return json.load(response)

    def page(self):
        """A session on the browser's first page."""
        for target in self.targets():
            if target["type"] == "page":
                return Session(target["webSocketDebuggerUrl"])
        raise RuntimeError("chromium has no page")

    def browser(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/version") as response:
            return Session(json.load(response)["webSocketDebuggerUrl"])

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Session(JsonSocket):
    """A DevTools connection: call() waits for the command's answer; the
    events come into `events` and the listeners in `on`."""

    error = ProtocolError

    def __init__(self, url):
        self.events = queue.Queue()
        self.listeners = []
        super().__init__(websocket.create_connection(url, timeout=120, suppress_origin=True))

    def event(self, message):
        for listener in list(self.listeners):
            listener(message["method"], message.get("params", {}))
        self.events.put(message)

    def failure(self, answer):
        return answer["error"].get("message") if "error" in answer else None

    def evaluate(self, expression, timeout=120):
        result = self.call("Runtime.evaluate", timeout=timeout, expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass
