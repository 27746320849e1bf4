"""Single-crystal road: a rotation scan into the in-memory 4-D matrix, a
projection onto (H, K, L, hw), a 2-D slice of the (H, 0, L) plane and a 1-D cut
along H, with Bragg spots where the synthetic crystal put them: at integer hkl.

The crystal is cubic (a = 4 A), u = (0 0 1) along the incident beam, v =
(1 0 0) in the horizontal plane, turned about the vertical axis (Y) step by
step. The detector is a horizontal ring of pixels, so every point has K = 0.
Each pixel's elastic intensity is a sum of narrow Gaussians around the
reciprocal-lattice points, worked out here with numpy:
Q = ki - kf in the laboratory (z along the beam, y up), and
(H, K, L) = a / (2 pi) R_y(angle) Q with R_y the rotation by the scan angle.
"""
import math
import os

import numpy as np

from support import roadkit
import KoltaCore as K
import KoltaVelkaris as V

road = roadkit.Road("single_crystal", __doc__)
os.environ.setdefault("VELKARIS_INST_CODE", "SYN")      # the instrument code the files are stamped with

A = 4.0                                   # cubic lattice constant, A
EI = 45.0                                 # meV
K2E = 2.0721248362853326                  # E (meV) = K2E * k^2 (1/A)
SPOT = 0.04                               # spot width in r.l.u.
POLAR = np.arange(5.0, 120.0, 0.5)        # pixels of the ring, scattering angle in degrees
E_EDGES = [-1.5, -0.5, 0.5, 1.5]          # energy-transfer bins, meV
SCAN = np.arange(0.0, 90.0, 1.5)          # sample angles, degrees


def hkl(angle_deg, two_theta_deg, azim_deg=0.0, hw=0.0):
    """(H, K, L) of a point, the numpy side of the convention."""
    ki, kf = math.sqrt(EI / K2E), np.sqrt((EI - hw) / K2E)
    tt, ph = np.radians(two_theta_deg), math.radians(azim_deg)
    q = np.stack([-kf * np.sin(tt) * math.cos(ph), -kf * np.sin(tt) * math.sin(ph), ki - kf * np.cos(tt)])
    c, s = math.cos(math.radians(angle_deg)), math.sin(math.radians(angle_deg))
    rot = np.array([[c, 0, -s], [0, 1, 0], [s, 0, c]])
    return A / (2 * math.pi) * rot @ q


def scan_step(angle):
    """One angle's matrix: a ring of pixels, elastic Bragg intensity plus a floor."""
    h, _, l = hkl(angle, POLAR)
    y = 0.01 + np.exp(-((h - np.round(h)) ** 2 + (l - np.round(l)) ** 2) / (2 * SPOT ** 2))
    m = K.ElementContainerMatrix()
    m.AddToHeader("Ei", EI)
    arr = K.ElementContainerArray()
    for p, tt in enumerate(POLAR):
        ec = K.ElementContainer()
        ec.Add("Energy", E_EDGES, "meV")
        ec.Add("Intensity", [0.0, float(y[p]), 0.0], "counts")
        ec.Add("Error", [0.1, 0.1, 0.1], "counts")
        ec.SetKeys("Energy", "Intensity", "Error")
        r = math.radians(tt)
        ec.AddToHeader("PixelPosition", K.VecDouble([2500 * math.sin(r), 0.0, 2500 * math.cos(r)]))
        ec.AddToHeader("PixelPolarAngle", K.VecDouble([float(tt), 0.2]))
        ec.AddToHeader("PixelAzimAngle", K.VecDouble([0.0, 0.2]))
        arr.Add(ec)
    m.Add(arr)
    return m


# 1. The scan, angle by angle, into the in-memory matrix.
d4 = V.VelkarisD4Matrix2()
# lattice (a, b, c, alpha, beta, gamma), u, v, rotation steps: axis (0 X, 1 Y, 2 Z) and angle in degrees
road.check(d4.SetD4MatSampleInfo([A, A, A, 90.0, 90.0, 90.0], [0.0, 0.0, 1.0], [1.0, 0.0, 0.0], [1.0, 0.0]),
           "sample: cubic a = 4 A, u = (0 0 1), v = (1 0 0), no fixed rotation")
for angle in SCAN:
    if d4.ImportEcmStepByStep(scan_step(angle), float(angle), "a%03d" % angle) != 0:
        road.check(False, f"import of the step at {angle} deg")
road.say(f"imported {d4.PutSize()} scan steps ({SCAN[0]:.0f} .. {SCAN[-1]:.0f} deg) of {len(POLAR)} pixels")

# 2. The projection: four view axes, one row of 4 numbers each (h, k, l, hw).
view = [1.0, 0, 0, 0,   0, 1.0, 0, 0,   0, 0, 1.0, 0,   0, 0, 0, 1.0]        # H, K, L, hw
road.check(d4.Projection(view) is True, "projected onto H, K, L (r.l.u.) and hw (meV)")
# The suite's coordinates of one pixel against the numpy convention above.
rec = d4.PutD4matPointer().PutPointer(20)
n = len(rec.Energy)
vs = [K.VecFloat(n, 0.0) for _ in range(4)]
d4._putQvectorsFromData(rec, *vs)
got = np.array([np.array(v) for v in vs])[:, 1::3]      # the elastic bin of every pixel
want = hkl(SCAN[20], POLAR)
road.check(np.allclose(got[:3], want, atol=2e-4),
           f"every pixel's (H, K, L) at {SCAN[20]} deg equals the numpy convention")

# 3. A 2-D slice: X = H, Y = L, K and hw thin ("T": summed over the range).
units = ["rlu", "rlu", "rlu", "meV"]
hr, kr, lr, wr = [-5.0, 5.0, 0.05], [-0.1, 0.1], [-5.0, 5.0, 0.05], [-0.5, 0.5]


def slice2d(*ranges):
    """The filling form: the caller owns the array; folding -1: none."""
    eca = K.ElementContainerArray()
    ok = d4.Slice2d(eca, *(K.VecDouble(r) for r in ranges), K.StringVector(["X", "T", "Y", "T"]),
                    K.VecDouble([-1, -1, -1, -1]), K.StringVector(units))
    return eca if ok else None


plane = slice2d(hr, kr, lr, wr)
road.check(plane is not None and plane.PutSize() > 0, f"2-D slice of the (H, 0, L) plane: {plane.PutSize()} H bins")
h_c = np.array([np.mean(plane(i).PutHeaderPointer().PutDoubleVector("XRANGE")) for i in range(plane.PutSize())]) \
    if plane(0).PutHeaderPointer().CheckKey("XRANGE") else -5.0 + 0.05 * np.arange(plane.PutSize())
l_edges = np.array(plane(0).PutXList())
l_c = 0.5 * (l_edges[1:] + l_edges[:-1])
img = np.array([list(plane(i).PutYList()) for i in range(plane.PutSize())])
empty = img >= 1e99
road.check(abs(h_c[np.argmin(np.abs(h_c))]) < 1e-9 and np.allclose(np.diff(h_c), 0.05),
           "H bins centred on multiples of 0.05")
spots = ~empty & (img > 0.5)
hs, ls = h_c[np.nonzero(spots)[0]], l_c[np.nonzero(spots)[1]]
off = np.hypot(hs - np.round(hs), ls - np.round(ls))
road.check(spots.sum() > 20 and off.max() <= 0.075,
           f"{spots.sum()} bright cells, all within {off.max():.3f} r.l.u. of integer (h, 0, l)")
reached = {(int(round(a)), int(round(b))) for a, b in zip(hs, ls)}
# The spots the scan must show: integer points some pixel passes close by, per numpy.
h_all, _, l_all = np.concatenate([hkl(a, POLAR) for a in SCAN], axis=1)
d_all = np.hypot(h_all - np.round(h_all), l_all - np.round(l_all))
close = {(int(a), int(b)) for a, b in zip(np.round(h_all[d_all < 0.015]), np.round(l_all[d_all < 0.015]))}
near = {(int(a), int(b)) for a, b in zip(np.round(h_all[d_all < 0.1]), np.round(l_all[d_all < 0.1]))}
road.check(close <= reached <= near,
           f"Bragg spots at {len(reached)} integer (h, 0, l) ({len(close)} that the scan passes through), "
           f"e.g. {sorted(reached)[:5]}")

# 4. A 1-D cut along H at L = 2: a slice with one bin along the other axis.
cut = slice2d(hr, kr, [1.9, 2.1, 0.2], wr)
line = np.array([cut(i).PutYList()[0] for i in range(cut.PutSize())])
seen = line < 1e99
peaks = h_c[seen & (line > 0.5 * line[seen].max())]
at = {int(round(p)) for p in peaks}
road.check(len(peaks) > 0 and np.all(np.abs(peaks - np.round(peaks)) <= 0.05 + 1e-9)
           and {h for h, l in close if l == 2} <= at <= {h for h, l in near if l == 2},
           f"1-D cut along H at L = 2 (one L bin, 1.9 .. 2.1): peaks at H = "
           f"{sorted({int(round(p)) for p in peaks})}")

# 5. Pictures of the plane and the cut.
dat = roadkit.write_grid(road.path("plane.dat"), h_c, l_c, np.where(empty, 0.0, img))
road.plot(road.path("plane.png"), [
    "set title '(H, 0, L) plane of the rotation scan'", "set xlabel 'H (r.l.u.)'",
    "set ylabel 'L (r.l.u.)'", "set view map", "set size ratio -1",
    f"splot '{dat}' using 1:2:3 with image notitle"])
cut_dat = roadkit.write_columns(road.path("cut.dat"), h_c[seen], line[seen])
road.plot(road.path("cut.png"), [
    "set title 'cut along H at L = 2'", "set xlabel 'H (r.l.u.)'", "set ylabel 'intensity'",
    f"plot '{cut_dat}' using 1:2 with linespoints notitle"])
road.say(f"files in {road.out}")
