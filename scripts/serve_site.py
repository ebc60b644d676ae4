#!/usr/bin/env python3
"""Serves a folder through Debian's nginx on 127.0.0.1, with the site's own
nginx configuration (host/web/nginx-site.conf: types, cache headers, the
precompressed files), as a deployed site is served; used by
`scripts/web.sh serve` and by the browser tests and figures.

nginx runs in the foreground with a private prefix (its configuration,
logs and temporary files in a fresh folder), as this user or, for root,
as nobody, and is stopped by stop() or Ctrl+C."""
import argparse
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SITE_CONFIG = os.path.join(HERE, "..", "host", "web", "nginx-site.conf")
NGINX = "/usr/sbin/nginx"
BROTLI_MODULE = "/usr/lib/nginx/modules/ngx_http_brotli_static_module.so"

# What the folder's location holds: the site's own configuration, or the
# headers nginx sends with a stock configuration, or those of a host that
# keeps every file for a year; the last two are what the update tests
# deploy under.
SITE = "site"
STOCK = "stock"
LONG = "long"
# Where the requests are logged: a file in the prefix, read by
# requests(), with each request's path, status and body bytes, or the
# same file in nginx's usual form, which follow() prints.
FILE = "file"
COMBINED = "combined"

LOCATIONS = {
    SITE: "include {config};",
    STOCK: "include /etc/nginx/mime.types;",
    LONG: "include /etc/nginx/mime.types;\n      expires 1y;",
}

CONFIG = """\
{modules}
pid {prefix}/nginx.pid;
error_log {prefix}/error.log warn;
worker_processes 1;
events {{
  worker_connections 256;
}}
http {{
  log_format prismatollo '$uri $status $body_bytes_sent';
  access_log {access};
  default_type application/octet-stream;
  sendfile on;
  client_body_temp_path {prefix}/body;
  proxy_temp_path {prefix}/proxy;
  fastcgi_temp_path {prefix}/fastcgi;
  uwsgi_temp_path {prefix}/uwsgi;
  scgi_temp_path {prefix}/scgi;
  server {{
    listen 127.0.0.1:{port};
    root {root};
    absolute_redirect off;
    location / {{
      {location}
    }}
  }}
}}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class ServeError(RuntimeError):
    pass


class Server:
    """nginx serving `folder` on 127.0.0.1:`port` (0: a free port) until
    stop(); `headers` is SITE, STOCK or LONG; `access_log` is None (no log),
    FILE or COMBINED."""

    def __init__(self, folder, port=0, headers=SITE, access_log=None):
        if not os.path.isdir(folder):
            raise ServeError(f"no folder {folder}")
        self.folder = os.path.abspath(folder)
        self.prefix = tempfile.mkdtemp(prefix="prismatollo-nginx-")
        self.process = None
        user = {}
        if os.geteuid() == 0:
            # nginx's master would keep root; it does not need it here.
            nobody = pwd.getpwnam("nobody")
            os.chown(self.prefix, nobody.pw_uid, nobody.pw_gid)
            user = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
        tries = 1 if port else 5
        for _ in range(tries):
            self.port = port or free_port()
            self._write_config(headers, access_log)
            self.process = subprocess.Popen(
                [NGINX, "-p", self.prefix, "-c", "nginx.conf", "-e", "error.log",
                 "-g", "daemon off;"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                **user)
            if self._wait_until_listening():
                return
        message = self.process.stderr.read().decode(errors="replace").strip().splitlines()
        self.stop()
        raise ServeError(message[-1] if message else "nginx did not start")

    def _write_config(self, headers, access_log):
        modules = f"load_module {BROTLI_MODULE};" if headers == SITE else ""
        location = LOCATIONS[headers].format(config=os.path.abspath(SITE_CONFIG))
        access = {None: "off", FILE: f"{self.prefix}/access.log prismatollo",
                  COMBINED: f"{self.prefix}/access.log combined"}[access_log]
        with open(os.path.join(self.prefix, "nginx.conf"), "w") as f:
            f.write(CONFIG.format(modules=modules, prefix=self.prefix, port=self.port,
                                  root=self.folder, location=location, access=access))

    def _wait_until_listening(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return True
            except OSError:
                time.sleep(0.02)
        return False

    def requests(self):
        """The requests served so far: (path, status, body bytes) each."""
        try:
            with open(os.path.join(self.prefix, "access.log")) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        return [(path, int(status), int(size)) for path, status, size in
                (line.split(" ") for line in lines)]

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def follow(self):
        """Prints each request as nginx logs it, until nginx ends."""
        path = os.path.join(self.prefix, "access.log")
        at = 0
        while True:
            ended = self.process.poll() is not None
            try:
                with open(path) as f:
                    f.seek(at)
                    lines = f.read()
                    at = f.tell()
            except FileNotFoundError:
                lines = ""
            if lines:
                print(lines, end="", flush=True)
            if ended:
                return
            time.sleep(0.2)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGQUIT)  # finish what is sent, then end
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process is not None:
            self.process.stderr.close()
        shutil.rmtree(self.prefix, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8000)
    options = parser.parse_args()
    if not 0 < options.port < 65536:
        print(f"prismatollo: the port must be from 1 to 65535, not {options.port}",
              file=sys.stderr)
        return 2
    try:
        server = Server(options.folder, options.port, access_log=COMBINED)
    except ServeError as error:
        print(f"prismatollo: cannot serve on 127.0.0.1:{options.port}: {error}",
              file=sys.stderr)
        return 1
    print(f"Serving {options.folder} at {server.url()} (Ctrl+C stops)", flush=True)
    # Ended from outside, nginx ends too.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(0))
    signal.signal(signal.SIGHUP, lambda number, frame: sys.exit(0))
    try:
        server.follow()
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
