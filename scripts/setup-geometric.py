#!/usr/bin/env python3
"""Installs the local geometry reader that imports printed scores.

The program runs its reader scripts with "geometric-venv/bin/python" in the
import tools folder ("Import" in the default data folder,
~/Library/Application Support/Quillet). This makes that environment: a
virtual environment over the interpreter running this script, seeing the
system's packages, where the reader finds OpenCV, NumPy, SciPy, Pillow and
PyMuPDF (on Debian: python3-opencv python3-numpy python3-scipy python3-pil
python3-fitz, which scripts/setup installs).

    python3 scripts/setup-geometric.py [--tools-folder FOLDER]

Run it with Debian's /usr/bin/python3 when another python3 comes first on
PATH: only the system interpreter sees the system's packages.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import venv

MODULES = [("cv2", "python3-opencv"), ("numpy", "python3-numpy"), ("scipy", "python3-scipy"),
           ("PIL", "python3-pil"), ("fitz", "python3-fitz")]


def default_tools_folder():
    home = os.environ.get("HOME") or tempfile.gettempdir()
    return os.path.join(home, "Library", "Application Support", "Quillet", "Import")


def missing_modules(python):
    """The modules the reader needs that `python` cannot import, with their packages."""
    missing = []
    for module, package in MODULES:
        probe = subprocess.run([python, "-c", "import " + module], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=False)
        if probe.returncode != 0:
            missing.append((module, package))
    return missing


def main(argv):
    parser = argparse.ArgumentParser(description="Install the local geometry reader.")
    parser.add_argument("--tools-folder", default=default_tools_folder(),
                        help="the import tools folder (default: %(default)s)")
    args = parser.parse_args(argv)

    lacking = missing_modules(sys.executable)
    if lacking:
        names = " ".join(package for _, package in lacking)
        print("This interpreter (%s) cannot import %s. Install %s, or run this script with the "
              "interpreter that has them." % (sys.executable, ", ".join(m for m, _ in lacking), names),
              file=sys.stderr)
        return 1

    target = os.path.join(args.tools_folder, "geometric-venv")
    os.makedirs(args.tools_folder, exist_ok=True)
    # No pip: everything the reader needs comes from the system's packages.
    venv.EnvBuilder(system_site_packages=True, clear=True, symlinks=True, with_pip=False).create(target)
    python = os.path.join(target, "bin", "python")
    lacking = missing_modules(python)
    if lacking:
        print("The new environment at %s cannot import %s." % (target, ", ".join(m for m, _ in lacking)),
              file=sys.stderr)
        return 1
    print("The geometry reader is installed: %s" % python)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
