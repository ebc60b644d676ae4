#!/usr/bin/env python3
"""Lays out the browser build's site folder from the program that the
build wrote (prismatollo.js and prismatollo.wasm) and the page's files in
host/web/site/:

- the script (shortened by terser) and the wasm named after their contents
  (prismatollo.<hash>.js),
  so a server may let browsers keep them for a year, and the page naming them;
- the service worker, told the build's hash and the files to keep, shortened;
- the app icons;
- beside each file that compresses, a .gz (zopfli) and a .br (brotli) copy,
  which nginx sends as they are (host/web/nginx-site.conf).

  web_site.py PROGRAM_FOLDER SITE_FOLDER
"""
import hashlib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import web_icons  # noqa: E402

PAGE_FILES = os.path.join(HERE, "..", "host", "web", "site")
COPIED = ["index.html", "manifest.webmanifest", "icon.svg"]
NAMED_BY_CONTENT = ["prismatollo.js", "prismatollo.wasm"]
COMPRESSED = (".html", ".js", ".wasm", ".webmanifest", ".svg")
HASH_LENGTH = 16


def content_hash(data):
    return hashlib.sha256(data).hexdigest()[:HASH_LENGTH]


def hashed_name(name, data):
    stem, suffix = os.path.splitext(name)
    return f"{stem}.{content_hash(data)}{suffix}"


def compress(path):
    """Writes path.gz and path.br beside `path`, each only when smaller."""
    with open(path, "rb") as f:
        size = len(f.read())
    for command, suffix in ((["zopfli", "-c", path], ".gz"),
                            (["brotli", "-q", "11", "-c", path], ".br")):
        packed = subprocess.run(command, check=True, capture_output=True).stdout
        if len(packed) < size:
            with open(path + suffix, "wb") as f:
                f.write(packed)


# Debian's terser (node-terser) shortens the script's local names and drops
# its blanks; the names the program's glue and the page share stay.
MINIFY = """
const {minify} = require('terser');
let source = '';
process.stdin.on('data', (chunk) => { source += chunk; });
process.stdin.on('end', () => minify(source, {compress: true, mangle: true})
    .then((result) => process.stdout.write(result.code),
          (error) => { console.error(error.message); process.exit(1); }));
"""


def minified(script):
    environment = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    return subprocess.run(["node", "-e", MINIFY], input=script, check=True,
                          capture_output=True, env=environment).stdout


def lay_out(program, site):
    """Lays the site out in `site` (emptied first); the build's hash."""
    if os.path.isdir(site):
        shutil.rmtree(site)
    os.makedirs(site)
    names = {}
    for name in NAMED_BY_CONTENT:
        with open(os.path.join(program, name), "rb") as f:
            data = f.read()
        if name.endswith(".js"):
            data = minified(data)
        names[name] = hashed_name(name, data)
        with open(os.path.join(site, names[name]), "wb") as f:
            f.write(data)
    for name in COPIED:
        shutil.copyfile(os.path.join(PAGE_FILES, name), os.path.join(site, name))
    page_path = os.path.join(site, "index.html")
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    for name, hashed in names.items():
        if f'"{name}"' not in page:
            raise SystemExit(f"prismatollo: the page does not name {name}")
        page = page.replace(f'"{name}"', f'"{hashed}"')
    with open(page_path, "w", encoding="utf-8") as f:
        f.write(page)
    for size in web_icons.SIZES:
        with open(os.path.join(site, f"icon-{size}.png"), "wb") as out:
            out.write(web_icons.png(size))
    # The build's hash covers every file the worker keeps.
    build = hashlib.sha256()
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            build.update(name.encode() + b"\0" + f.read())
    with open(os.path.join(PAGE_FILES, "sw.js"), encoding="utf-8") as f:
        worker = f.read()
    build_hash = build.hexdigest()[:HASH_LENGTH]
    worker = worker.replace("@SITE_HASH@", build_hash)
    worker = worker.replace("@HASHED_FILES@", " ".join(names.values()))
    with open(os.path.join(site, "sw.js"), "wb") as f:
        f.write(minified(worker.encode()))
    return build_hash


def compress_all(site):
    for name in sorted(os.listdir(site)):
        if name.endswith(COMPRESSED):
            compress(os.path.join(site, name))


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    lay_out(sys.argv[1], sys.argv[2])
    compress_all(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
