"""A recognition work folder as the program writes it: the four scripts in
experiments/classical-omr and the Petaluma music font in web/fonts."""

import os
import shutil
import sys
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("VARNOK_SOURCE_DIR", Path(__file__).resolve().parents[4]))
FONT = Path(os.environ.get("VARNOK_FONT_DIR", SOURCE / "assets" / "fonts" / "node_modules")) / "@vexflow-fonts" / "petaluma" / "petaluma.otf"


@pytest.fixture(scope="session")
def work(tmp_path_factory):
    root = tmp_path_factory.mktemp("work")
    scripts = root / "experiments" / "classical-omr"
    scripts.mkdir(parents=True)
    for name in ("read_score.py", "context_geometry.py", "navigation_geometry.py", "rhythm_geometry.py"):
        shutil.copy(SOURCE / "scripts" / "geometric" / name, scripts / name)
    (root / "web" / "fonts").mkdir(parents=True)
    shutil.copy(FONT, root / "web" / "fonts" / "Petaluma.otf")
    sys.path.insert(0, str(scripts))
    return root
