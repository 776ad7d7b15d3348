"""scripts/setup-geometric.py makes the environment the program looks for."""
import os
import subprocess
import sys

SCRIPT = os.path.join(os.environ["VARNOK_SOURCE_DIR"], "scripts", "setup-geometric.py")


def run(*args, home):
    env = dict(os.environ, HOME=str(home))
    return subprocess.run([sys.executable, SCRIPT, *args], env=env, capture_output=True, text=True, check=False)


def test_the_default_folder_gets_an_environment_that_sees_the_reader_modules(tmp_path):
    done = run(home=tmp_path)
    assert done.returncode == 0, done.stderr
    python = tmp_path / "Library" / "Application Support" / "Quillet" / "Import" / "geometric-venv" / "bin" / "python"
    assert python.is_file()
    probe = subprocess.run([str(python), "-c", "import cv2, numpy, scipy, PIL, fitz"], check=False)
    assert probe.returncode == 0


def test_a_second_run_replaces_the_environment(tmp_path):
    folder = tmp_path / "tools"
    assert run("--tools-folder", str(folder), home=tmp_path).returncode == 0
    stale = folder / "geometric-venv" / "stale.txt"
    stale.write_text("left over")
    assert run("--tools-folder", str(folder), home=tmp_path).returncode == 0
    assert not stale.exists()
    assert (folder / "geometric-venv" / "bin" / "python").is_file()
