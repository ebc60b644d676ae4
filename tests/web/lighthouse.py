#!/usr/bin/env python3
"""Lighthouse (the project's pinned npm copy, node_modules/) with Debian's
Chromium against the site served by nginx, as a phone and as a desktop:
prints the four scores of each and checks those that do not depend on the
machine's speed, Accessibility, Best Practices and SEO, at 100. Performance
is printed beside its goal of 98; it depends on how busy the machine is.
(Lighthouse cannot see into the canvas: tests/web/browser_test.py checks
what a screen reader reads.)

  lighthouse.py SITE_FOLDER
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(TOP, "scripts"))

import serve_site  # noqa: E402

LIGHTHOUSE = os.path.join(TOP, "node_modules", ".bin", "lighthouse")
CATEGORIES = ["performance", "accessibility", "best-practices", "seo"]
CHECKED = {"accessibility": 100, "best-practices": 100, "seo": 100}
PERFORMANCE_GOAL = 98
FORMS = {"mobile": [], "desktop": ["--preset=desktop"]}


def scores(url, form):
    profile = tempfile.mkdtemp(prefix="prismatollo-lighthouse-")
    flags = ["--headless=new", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    report = os.path.join(profile, "report.json")
    try:
        subprocess.run([LIGHTHOUSE, url, "--quiet", *FORMS[form],
                        f"--chrome-flags={' '.join(flags)}",
                        f"--only-categories={','.join(CATEGORIES)}",
                        "--output=json", f"--output-path={report}"],
                       check=True, env=dict(os.environ, CHROME_PATH="/usr/bin/chromium"),
                       capture_output=True, timeout=300)
        with open(report) as f:
            categories = json.load(f)["categories"]
        return {name: round(categories[name]["score"] * 100) for name in CATEGORIES}
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not os.path.exists(LIGHTHOUSE):
        print("prismatollo: no Lighthouse in node_modules; run scripts/install-deps.sh",
              file=sys.stderr)
        return 1
    server = serve_site.Server(sys.argv[1])
    failed = 0
    passed = 0
    try:
        for form in FORMS:
            got = scores(server.url(), form)
            print(f"lighthouse {form}: " + ", ".join(f"{name} {got[name]}" for name in CATEGORIES)
                  + f" (performance goal {PERFORMANCE_GOAL})")
            for name, least in CHECKED.items():
                if got[name] < least:
                    print(f"FAIL: {form} {name} {got[name]}, not {least}", file=sys.stderr)
                    failed += 1
                else:
                    passed += 1
    finally:
        server.stop()
    print(f"lighthouse: {passed} of {passed + failed} checked scores at 100")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
