"""Every code block of README.md and docs/*.md is either run here or marked
as not runnable, so the pages cannot drift from the code.

Conventions (README.md says them too):
  ```python            runs: a page's blocks run in order in one fresh
                       interpreter, sharing their names, as a reader would
                       paste them; the placeholders OUT (an empty folder for
                       the files a block writes, also the working folder) and
                       RUN (a small synthetic run from synthrun, with the
                       suite's environment pointed at it) are given, and
                       READOUT (a run of the one-dimensional readout
                       detector), READOUT2D (a run of two-dimensional
                       readout detectors), MUNID (a small-angle run), RPMT
                       (RPMT raw, readout and detector files), SASTABLES
                       (small-angle polarisation, curve and efficiency
                       tables) and TUBES (a detector-information file of gas
                       tubes) where a page names them
                       (python/tests/docfixture.py).
  ```python fragment   not run; two blocks: the source-status client in
                       docs/KoltaYXA.md (it needs a network service) and the
                       exchange in docs/KoltaPyxchange.md (two processes at
                       once; python/tests/test_exchange_example.py runs its
                       example).
  ```sh                commands for a terminal; not run (they build and test).
  ```text              output or file contents; not run.
"""
import glob
import json
import os
import re
import subprocess
import sys

import pytest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PAGES = ["README.md"] + sorted(os.path.relpath(p, ROOT) for p in glob.glob(os.path.join(ROOT, "docs", "*.md")))
KINDS = {"python", "python fragment", "sh", "text"}
FENCE = re.compile(r"^```(.*)$")


def blocks(page):
    """(first line number, info string, source) of every fenced block."""
    out, open_at, info, body = [], None, None, []
    with open(os.path.join(ROOT, page)) as f:
        for n, line in enumerate(f, 1):
            m = FENCE.match(line.rstrip("\n"))
            if m and open_at is None:
                open_at, info, body = n + 1, m.group(1).strip(), []
            elif m and m.group(1).strip() == "":
                out.append((open_at, info, "".join(body)))
                open_at = None
            elif open_at is not None:
                body.append(line)
    assert open_at is None, f"{page}: block opened at line {open_at - 1} never closes"
    return out


RUNNER = r"""
import json, os, re, sys, traceback
page, out, blocks = json.loads(sys.stdin.read())
os.chdir(out)
sys.path.insert(0, os.path.join(%r, "python", "tests"))
ns = {"__name__": "__doc_block__", "OUT": out}
named = lambda name: any(re.search(r"\b" + name + r"\b", src) for _, src in blocks)
if named("RUN"):
    import synthrun
    ns["RUN"] = synthrun.generate(os.path.join(out, "synthetic-run"), "tiny", seed=1)
    os.environ.update(ns["RUN"].env)
if named("READOUT"):
    import docfixture
    ns["READOUT"] = docfixture.readout_run(os.path.join(out, "readout-run"))
    os.environ.update(ns["READOUT"].env)
if named("MUNID"):
    import docfixture
    ns["MUNID"] = docfixture.munid_run(os.path.join(out, "munid-run"))
    os.environ.update(ns["MUNID"].env)
if named("READOUT2D"):
    import docfixture
    given = ns["RUN"].env if "RUN" in ns else None
    ns["READOUT2D"] = docfixture.readout2d_run(os.path.join(out, "readout2d-run"), given)
    os.environ.update(ns["READOUT2D"].env)
if named("RPMT"):
    import docfixture
    ns["RPMT"] = docfixture.rpmt_files(os.path.join(out, "rpmt-files"))
if named("SASTABLES"):
    import docfixture
    ns["SASTABLES"] = docfixture.sas_tables(os.path.join(out, "sas-tables"))
if named("TUBES"):
    import docfixture
    ns["TUBES"] = docfixture.tubes()
for line, src in blocks:
    code = compile("\n" * (line - 1) + src, page, "exec")
    exec(code, ns)
""" % ROOT


def test_every_block_is_marked():
    bad = [f"{page}:{line - 1} ```{info}" for page in PAGES for line, info, _ in blocks(page) if info not in KINDS]
    assert not bad, "blocks without a known kind (python, python fragment, sh, text):\n" + "\n".join(bad)


def test_only_the_two_known_blocks_are_not_run():
    fragments = [page for page in PAGES for _, info, _ in blocks(page) if info == "python fragment"]
    assert sorted(fragments) == ["docs/KoltaPyxchange.md", "docs/KoltaYXA.md"]


@pytest.mark.parametrize("page", PAGES)
def test_python_blocks_run_as_written(page, tmp_path):
    runnable = [(line, src) for line, info, src in blocks(page) if info == "python"]
    if not runnable:
        pytest.skip(f"{page} has no runnable block")
    env = dict(os.environ)
    env.setdefault("VELKARIS_LOG_QUIET", "Y")
    done = subprocess.run([sys.executable, "-c", RUNNER], input=json.dumps([page, str(tmp_path), runnable]),
                          env=env, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, f"a block of {page} failed:\n{done.stderr[-3000:]}"
