#!/usr/bin/env python3
"""Lighthouse (the project's pinned npm copy, node_modules/) with Debian's
Chromium against the site served by nginx, as a phone and as a desktop:
prints the four scores of each run. Accessibility, Best Practices and SEO
must be 100 in every run. Performance is a timing, not a check: Lighthouse
scales the page's tasks as it saw them up to a slow phone's, so it depends
on how busy the machine is. Its goal is 98; a run below it is run again,
up to three runs in all, and the best of them is printed against the goal.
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
RUNS = 3  # at most, for Performance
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
            result = json.load(f)
        got = {name: round(result["categories"][name]["score"] * 100) for name in CATEGORIES}
        got["blocking"] = round(result["audits"]["total-blocking-time"]["numericValue"])
        return got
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
            best = 0
            for run in range(1, RUNS + 1):
                got = scores(server.url(), form)
                print(f"lighthouse {form}, run {run}: "
                      + ", ".join(f"{name} {got[name]}" for name in CATEGORIES)
                      + f" (total blocking time {got['blocking']} ms)")
                for name, least in CHECKED.items():
                    if got[name] < least:
                        print(f"FAIL: {form} {name} {got[name]}, not {least}", file=sys.stderr)
                        failed += 1
                    else:
                        passed += 1
                best = max(best, got["performance"])
                if best >= PERFORMANCE_GOAL:
                    break
            verdict = "meets" if best >= PERFORMANCE_GOAL else "is below"
            print(f"lighthouse {form}: performance {best} at best, which {verdict} "
                  f"the goal of {PERFORMANCE_GOAL} (a timing: docs/FIGURES.md has the figures "
                  "of a quiet machine)")
    finally:
        server.stop()
    print(f"lighthouse: {passed} of {passed + failed} checked scores met")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
