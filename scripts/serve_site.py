#!/usr/bin/env python3
"""Serves a folder of static files on 127.0.0.1 with the types a browser
needs for the page (wasm, manifest); used by `scripts/web.sh serve` and by
the browser tests and figures."""
import argparse
import functools
import http.server
import sys

TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".webmanifest": "application/manifest+json",
    ".svg": "image/svg+xml",
    ".html": "text/html; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        # Every visit asks again, so a new build shows at once; offline
        # play is the service worker's.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        if self.server.quiet:
            return
        super().log_message(format, *args)


def make_server(folder, port=0, quiet=True):
    """A server for `folder` on 127.0.0.1:`port` (0: a free port); call
    serve_forever() on it, shutdown() to stop."""
    handler = functools.partial(Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.quiet = quiet
    server.daemon_threads = True
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8000)
    options = parser.parse_args()
    try:
        server = make_server(options.folder, options.port, quiet=False)
    except OSError as error:
        print(f"prismatollo: cannot serve on 127.0.0.1:{options.port}: {error.strerror}",
              file=sys.stderr)
        return 1
    print(f"Serving {options.folder} at http://127.0.0.1:{server.server_address[1]}/ "
          "(Ctrl+C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
