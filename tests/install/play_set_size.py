#!/usr/bin/env python3
"""Checks that the play set stays within the size README.md gives for it.

apt-get works out, without installing anything, what installing the play
set (scripts/install-deps.sh --list-play) would add to a minimal Debian 12:
a system of the packages of priority required and apt, as mmdebstrap's
minbase variant lays down, described to apt by a package status file of its
own. That figure is compared with the one README.md states, which
bench/install_sets.sh measured in a real minimal chroot.
Usage: play_set_size.py REPOSITORY
"""
import os
import re
import subprocess
import sys
import tempfile

README_FIGURE = re.compile(r"the play set adds about (\d+) MB")
INSTALLED = re.compile(r"^Inst (\S+) \((\S+) [^[]*\[(\S+)\]\)", re.MULTILINE)


def field(stanza, name):
    """The value of one field of a Packages stanza, or None."""
    found = re.search("^" + name + ": (.*)$", stanza, re.MULTILINE)
    return found.group(1) if found else None


def package_records():
    """Every stanza of the configured Packages lists, by (name, version, arch)."""
    files = subprocess.run(
        ["apt-get", "indextargets", "--format", "$(FILENAME)", "Created-By: Packages"],
        check=True, capture_output=True, text=True).stdout.split()
    text = subprocess.run(["/usr/lib/apt/apt-helper", "cat-file", *files],
                          check=True, capture_output=True, text=True).stdout
    records = {}
    for stanza in text.split("\n\n"):
        if stanza.startswith("Package: "):
            name = stanza[len("Package: "):stanza.index("\n")]
            records[(name, field(stanza, "Version"), field(stanza, "Architecture"))] = stanza
    return records


def simulate(status, packages):
    """apt-get's simulated install of packages onto the system in status."""
    command = ["apt-get", "-s", "-o", "Dir::State::status=" + status,
               "-o", "Dir::State::extended_states=" + status + ".extended",
               "-o", "Dir::Cache::pkgcache=", "-o", "Dir::Cache::srcpkgcache=",
               "-o", "Debug::NoLocking=1", "install", "--no-install-recommends", *packages]
    result = subprocess.run(command, capture_output=True, text=True,
                            env=dict(os.environ, LC_ALL="C"))
    if result.returncode != 0:
        sys.exit("apt-get cannot work out the install: " + result.stderr.strip().splitlines()[-1])
    return result.stdout


def main():
    repository = sys.argv[1]
    with open(os.path.join(repository, "README.md"), encoding="utf-8") as readme:
        stated = README_FIGURE.search(readme.read())
    if not stated:
        sys.exit("README.md does not say how much the play set adds")
    play = subprocess.run([os.path.join(repository, "scripts/install-deps.sh"), "--list-play"],
                          check=True, capture_output=True, text=True).stdout.split()
    records = package_records()
    required = sorted({name for (name, _, _), stanza in records.items()
                       if "\nPriority: required\n" in stanza})
    with tempfile.TemporaryDirectory() as scratch:
        status = os.path.join(scratch, "status")
        open(status, "w").close()
        minimal = INSTALLED.findall(simulate(status, required + ["apt"]))
        with open(status, "w", encoding="utf-8") as out:
            for name, version, arch in minimal:
                stanza = records[(name.split(":")[0], version, arch)]
                out.write(stanza.strip() + "\nStatus: install ok installed\n\n")
        added = sum(int(field(records[(name.split(":")[0], version, arch)], "Installed-Size"))
                    for name, version, arch in INSTALLED.findall(simulate(status, play))) / 1024
    limit = int(stated.group(1))
    print(f"the play set adds {added:.0f} MB to a minimal Debian 12 (README says about {limit} MB)")
    if added > limit:
        sys.exit("the play set has grown past what README.md says: measure it again with "
                 "bench/install_sets.sh and write the figure in")


if __name__ == "__main__":
    main()
