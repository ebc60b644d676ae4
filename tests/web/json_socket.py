"""A browser's remote protocol as both browsers speak it: JSON commands
over a websocket, each answered under its id. call() sends one and waits
for its answer; a reader thread hands every other message to event();
wait_for() polls an expression through the browser's own evaluate()."""
import json
import threading
import time


class JsonSocket:
    # What a command that failed or got no answer raises.
    error = RuntimeError
    # How long wait_for() waits between two looks.
    poll_seconds = 0.02

    def __init__(self, socket):
        self.socket = socket
        self.next_id = 0
        self.answers = {}
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def event(self, message):
        """A message that answers no command."""

    def failure(self, answer):
        """What went wrong in `answer`, or None."""
        return None

    def evaluate(self, expression):
        """The value of the page's `expression`, awaited."""
        raise NotImplementedError

    def wait_for(self, expression, timeout=60, what=None):
        """Polls `expression` until it is truthy; its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"waited {timeout} s for {what or expression}")
            time.sleep(self.poll_seconds)

    def _read(self):
        while True:
            try:
                message = json.loads(self.socket.recv())
            except Exception:  # the socket closed: wake every caller
                with self.lock:
                    self.answers[None] = None
                    self.lock.notify_all()
                return
            if "id" in message:
                with self.lock:
                    self.answers[message["id"]] = message
                    self.lock.notify_all()
            else:
                self.event(message)

    def call(self, method, timeout=120, **params):
        with self.lock:
            self.next_id += 1
            ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        deadline = time.monotonic() + timeout
        with self.lock:
            while ident not in self.answers:
                if None in self.answers:
                    raise self.error(f"{method}: the connection closed")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise self.error(f"{method}: no answer in {timeout} s")
                self.lock.wait(left)
            answer = self.answers.pop(ident)
        failure = self.failure(answer)
        if failure is not None:
            raise self.error(f"{method}: {failure}")
        return answer.get("result", {})
