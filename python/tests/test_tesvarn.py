"""The self-scattering-term program run as a user runs it: input files with
comments and odd layouts, its output lines checked against the formulas
worked in numpy, and its refusals."""
import os
import subprocess

import numpy as np
import pytest

import KoltaCore

PROGRAM = os.path.join(os.path.dirname(os.path.abspath(KoltaCore.__file__)), "..", "selfterm", "Tesvarn")

WATER = """0.5 0.25 6   first, step, points
2          kinds
1.008 2 82.02    H
15.999 1 4.232   O
300.0      K
90         two theta
0.7        detector
14.0 2.5   L1 L2
1.0 0.5 2.0
1.2 0.002 4.0
0.3 2.0 0.1"""


def run(*args):
    return subprocess.run([PROGRAM, *args], capture_output=True, text=True)


def expected(lam, kinds, T, tth, p, L1, L2, c):
    """The expansion written out from the formulas, point by point."""
    lam = np.asarray(lam, dtype=float)
    a = p * lam
    b = np.exp(-a)
    E1, E2 = -a * b / (1 - b), (2 - a) * a * b / (1 - b)
    y = c[3] ** 2 / lam ** 2
    M = y ** 2 * np.exp(-y) / lam
    M1, M2 = (2 * y - 5) * M, (30 - 26 * y + 4 * y ** 2) * M
    u = (lam - c[5]) / c[6]
    X = np.where(u > 80, 1e30, np.exp(np.minimum(u, 80)))
    Z = np.exp((c[7] - lam) / c[8]) if c[4] > 0.001 else 0.0
    D = 1 / (1 + X) * (1 + c[4] / (1 + Z))
    g = 2 * c[1] + 1
    P = D / lam ** g
    w = (lam / c[6]) / (1 + 1 / X)
    t = lam ** 2 / (c[6] ** 2 * X * (1 + 1 / X) ** 2)
    P1, P2 = (w - g) * P, ((w + g) ** 2 + g - t) * P
    phi = c[2] * M + c[0] * P
    F1, F2 = (c[2] * M1 + c[0] * P1) / phi, (c[2] * M2 + c[0] * P2) / phi
    R = L1 / (L1 + L2)
    s2 = np.sin(np.pi * tth / 360) ** 2
    K = 0.0010534026 * T * lam ** 2
    f1 = (2 * s2 * ((R - 1) * F1 - R * E1 + R - 3) + K / 2 +
          K * s2 * ((8 * R - 9) * (R - 1) * F1 + 3 * R * (3 - 2 * R) * E1 + 2 * R * (1 - R) * F1 * E1 +
                    (1 - R) ** 2 * F2 + R ** 2 * E2 + 3 * (4 * R - 5) * (R - 1)))
    f2 = 2 * s2 + 2 * s2 ** 2 * (2 * R ** 2 - 7 * R + 8 + (4 * R - 7) * (R - 1) * F1 + R * (7 - 2 * R) * E1 +
                                 2 * R * (1 - R) * E1 * F1 + (1 - R) ** 2 * F2 + R ** 2 * E2)
    return sum(cc * sig / (4 * np.pi) / m * (f1 + f2 / m) for m, cc, sig in kinds)


def lines_of(path):
    return [l.split(", ") for l in path.read_text().splitlines()]


def test_water_against_the_formulas(tmp_path):
    inp, out = tmp_path / "in.txt", tmp_path / "out.txt"
    inp.write_text(WATER)
    r = run(str(inp), str(out))
    assert r.returncode == 0 and r.stdout == "" and r.stderr == ""
    text = out.read_text()
    assert text.endswith("\n")
    rows = lines_of(out)
    lam = 0.5 + 0.25 * np.arange(6)
    want = expected(lam, [(1.008, 2, 82.02), (15.999, 1, 4.232)], 300.0, 90.0, 0.7, 14.0, 2.5,
                    [1.0, 0.5, 2.0, 1.2, 0.002, 4.0, 0.3, 2.0, 0.1])
    assert len(rows) == 6
    for row, l, v in zip(rows, lam, want):
        assert row[0] == "%.6f" % l
        assert float(row[1]) == pytest.approx(4 * np.pi * np.sin(np.pi / 4) / l, abs=1e-6)
        assert row[2] == "%.6f" % v
    # 1.5 A at 90 degrees.
    assert rows[4][1] == "5.923844"


def test_layouts_comments_and_empty_cases(tmp_path):
    out = tmp_path / "out.txt"
    # Coefficients nine to a line, no final line feed, no kinds: zero terms.
    (tmp_path / "a.txt").write_text("1.0 0.5 3 # grid\n0 # no kinds\n10\n60\n1\n5 5\n1 1 1 1 0 3 0.2 0 1")
    assert run(str(tmp_path / "a.txt"), str(out)).returncode == 0
    assert [r[2] for r in lines_of(out)] == ["0.000000"] * 3
    assert [r[0] for r in lines_of(out)] == ["1.000000", "1.500000", "2.000000"]
    # No points: an empty file, even over an old one.
    (tmp_path / "b.txt").write_text("1.0 0.5 0\n0\n10\n60\n1\n5 5\n1 1 1 1 0 3 0.2 0 1\n")
    assert run(str(tmp_path / "b.txt"), str(out)).returncode == 0
    assert out.read_text() == ""


@pytest.mark.parametrize("args", [[], ["one"], ["a", "b", "c"]])
def test_argument_errors(tmp_path, args):
    r = run(*args)
    assert r.returncode == 1
    assert r.stderr == "Argument error!\n"
    assert r.stdout == "Usage: ./Tesvarn input.txt output.txt\n"


def test_refusals_leave_the_output_alone(tmp_path):
    out = tmp_path / "out.txt"
    out.write_text("old\n")
    r = run(str(tmp_path / "missing.txt"), str(out))
    assert r.returncode == 1 and r.stdout == "Can not open: %s\n" % (tmp_path / "missing.txt")
    for name, text in [("short.txt", WATER.rsplit(" ", 1)[0]), ("bad.txt", WATER.replace("300.0", "warm")),
                       ("huge.txt", WATER.replace("0.5 0.25 6", "0.5 0.25 20000000")),
                       # counts with a fraction or an exponent are no counts (2.5 was read as 2)
                       ("fraction.txt", WATER.replace("0.5 0.25 6", "0.5 0.25 2.5")),
                       ("exponent.txt", WATER.replace("0.5 0.25 6", "0.5 0.25 6e0")),
                       ("kinds.txt", WATER.replace("2          kinds", "2.0        kinds"))]:
        (tmp_path / name).write_text(text)
        r = run(str(tmp_path / name), str(out))
        assert r.returncode == 1, name
        assert r.stderr == "Can not read: %s\n" % (tmp_path / name), name
        assert out.read_text() == "old\n", name
    # An output that cannot be opened.
    (tmp_path / "in.txt").write_text(WATER)
    r = run(str(tmp_path / "in.txt"), str(tmp_path / "no" / "out.txt"))
    assert r.returncode == 1 and r.stdout == "Can not open: %s\n" % (tmp_path / "no" / "out.txt")
    # A write that fails (a full device).
    if os.path.exists("/dev/full"):
        r = run(str(tmp_path / "in.txt"), "/dev/full")
        assert r.returncode == 1 and r.stderr == "Can not write: /dev/full\n"
