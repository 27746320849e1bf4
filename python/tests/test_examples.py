"""Every road script under examples/ runs to the end and checks its own answer
(a script ends with a non-zero status when a finding is wrong)."""
import glob
import os
import subprocess
import sys

import pytest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# The demo is the long job of `make demo` (a run of millions of events); the
# exchange pair needs both ends at once, and its own test runs them together.
SKIP = {"demo.py", "exchange_worker.py", "exchange_client.py"}
SCRIPTS = sorted(os.path.basename(p) for p in glob.glob(os.path.join(ROOT, "examples", "*.py"))
                 if os.path.basename(p) not in SKIP)


# The roads the README points to; a script renamed or lost shows here.
ROADS = {"powder.py", "single_crystal.py", "fitting.py", "readout_total.py", "convolution.py", "small_angle.py"}
# Roads that find a fault whose mend has not reached this branch yet. Strict:
# once the mend is here the script passes, this test fails, and the entry goes.
WAITING = {}


def test_every_road_has_a_script():
    assert ROADS <= set(SCRIPTS), f"missing: {sorted(ROADS - set(SCRIPTS))}"


@pytest.mark.parametrize("script", SCRIPTS)
def test_road_runs_and_checks_itself(script, tmp_path, request):
    if script in WAITING:
        request.node.add_marker(pytest.mark.xfail(reason=WAITING[script], strict=True))
    env = dict(os.environ)
    env.pop("VELKARIS_LOG_QUIET", None)
    done = subprocess.run([sys.executable, os.path.join(ROOT, "examples", script), "--out", str(tmp_path)],
                          cwd=str(tmp_path), env=env, capture_output=True, text=True, timeout=300)
    tail = "\n".join((done.stdout + done.stderr).splitlines()[-40:])
    assert done.returncode == 0, f"{script} ended with status {done.returncode}:\n{tail}"
    name = script[:-3]
    assert f"{name}: ok: " in done.stdout, f"{script} printed no checked finding:\n{tail}"
    assert f"{name}: WRONG" not in done.stdout
