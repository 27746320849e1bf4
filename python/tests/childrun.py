"""Runs a script in a child interpreter whose allocator fills freed memory at
once, so a crash, an abort or a read of freed memory ends the child and not
the test run. The child imports the modules this process imported.

    r = run_child_code('''
        import KoltaCore as K
        v = K.VecDouble()
        try:
            v.front()
        except IndexError as e:
            print("IndexError", e)
    ''')
    assert r.returncode == 0, r.stderr
    assert "IndexError" in r.stdout
"""
import os
import subprocess
import sys
import textwrap

import conftest  # noqa: F401  (puts the built modules on sys.path)

FREED_FILLED = "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165"


def child_env(**extra):
    import KoltaCore
    env = dict(os.environ, **extra)
    env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(KoltaCore.__file__)] + [p for p in env.get("PYTHONPATH", "").split(os.pathsep) if p])
    return env


def run_child_code(code, timeout=120, cwd=None, **extra_env):
    """Returns the finished process (returncode, stdout, stderr as text);
    returncode is "timeout" for a child that had to be stopped. A negative
    returncode is the signal that ended the child."""
    env = child_env(GLIBC_TUNABLES=FREED_FILLED, **extra_env)
    try:
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env, cwd=cwd,
                              capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(e.cmd, "timeout", e.stdout or "", e.stderr or "")


def assert_child_ok(code, timeout=120, cwd=None, **extra_env):
    """Runs the code and fails with its output unless it ended normally;
    returns its standard output."""
    r = run_child_code(code, timeout=timeout, cwd=cwd, **extra_env)
    assert r.returncode == 0, "child ended with %s\n--- stdout\n%s\n--- stderr\n%s" % (
        r.returncode, r.stdout[-3000:], r.stderr[-3000:])
    return r.stdout
