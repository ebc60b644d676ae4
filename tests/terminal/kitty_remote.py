#!/usr/bin/env python3
"""One remote-control command to a kitty over its socket, as `kitty @` sends it.

kitty's own client starts the whole of kitty's Python side for each
command, about a second of CPU, and a test reads the screen's text many
times while it waits for a screen; this sends the same message and reads
the same answer in a few milliseconds.
Usage: kitty_remote.py PATH get-text          prints the screen's text
       kitty_remote.py PATH send-text TEXT    types TEXT
PATH is the socket kitty was started to listen on (its --listen-on
unix:PATH). A refusal or no answer is told on standard error, with
status 1.
"""
import json
import re
import socket
import sys

# kitty takes commands from a client of its own version or an older one.
CLIENT_VERSION = [0, 26, 0]
ANSWER = re.compile(rb"\x1bP@kitty-cmd([^\x1b]+)\x1b\\")


def payload_for(arguments):
    """The command's name and payload, as kitty's client fills them."""
    if arguments == ["get-text"]:
        return "get-text", {"match": None, "extent": "screen", "ansi": False, "cursor": False,
                            "wrap_markers": False, "clear_selection": False, "self": False}
    if len(arguments) == 2 and arguments[0] == "send-text":
        return "send-text", {"match": None, "data": "text:" + arguments[1], "match_tab": None,
                             "all": False, "exclude_active": False}
    sys.exit(__doc__)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    name, payload = payload_for(sys.argv[2:])
    command = {"cmd": name, "version": CLIENT_VERSION, "no_response": False, "payload": payload}
    received = b""
    with socket.socket(socket.AF_UNIX) as link:
        link.settimeout(30)
        link.connect(sys.argv[1])
        link.sendall(b"\x1bP@kitty-cmd" + json.dumps(command).encode("ascii") + b"\x1b\\")
        link.shutdown(socket.SHUT_WR)
        while chunk := link.recv(65536):
            received += chunk
    answer = ANSWER.search(received)
    if not answer:
        sys.exit("kitty_remote.py: kitty gave no answer to " + name)
    response = json.loads(answer.group(1))
    if not response.get("ok"):
        sys.exit("kitty_remote.py: kitty refused " + name + ": " + str(response.get("error")))
    if response.get("data") is not None:
        print(response["data"])


if __name__ == "__main__":
    main()
