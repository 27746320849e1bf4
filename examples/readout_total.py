"""One-dimensional readout and total-scattering road: a run of tube modules
read out behind a readout gate is counted into time-of-flight spectra
(checked against numpy counting the same bytes), given the geometry a
total-scattering instrument would have (the readout detector has no pixel
positions of its own), and merged by L sin(theta) onto d, checked against
numpy doing the same delay correction, d axis, rebinning and sum.

The run is the one the readout tests write: 4 tubes of 64 pixels on two
boards, pulses 500-539, a few neutrons per frame (some off a tube, past the
bins or before the first T0, which must not count).
"""
import math
import os
import pathlib

import numpy as np

from support import roadkit
import KoltaCore as K
import KoltaJOV as J
import KoltaPirun as P
import KoltaVelkaris as V
import test_jov          # the numpy side of the merge
import test_pirun        # the readout run writer and its numpy counting

road = roadkit.Road("readout_total", __doc__)
root = pathlib.Path(road.out)
for sub in ("data", "base/XUR", "user"):
    (root / sub).mkdir(parents=True, exist_ok=True)
# Where the suite finds runs and parameter files; the quiet switch mutes the converter's progress.
os.environ.update(VELKARIS_DATA_DIR=str(root / "data"), VELKARIS_BASE_DIR=str(root / "base"),
                  VELKARIS_INST_CODE="XUR", VELKARIS_USR_DIR=str(root / "user"), VELKARIS_LOG_QUIET="Y")
V.VelkarisCheckLogQuiet()
run_folder = root / "data" / "XUR" / ("XUR%06d_20250101" % test_pirun.RUN)
if run_folder.exists():
    for f in run_folder.iterdir():
        f.unlink()
    run_folder.rmdir()

# 1. The run's bytes, and what numpy counts from them.
wiring, detector, expected = test_pirun.write_run(root, seed=7)
road.say(f"wrote run {test_pirun.RUN} under {run_folder}: {int(expected.sum())} neutrons that count")

# 2. Counting: one array per tube, one spectrum per pixel, 10 ms time-of-flight bins.
conv = P.PirunEventDataConverterReadout1d()
road.check(conv.LoadParamFiles(wiring, detector) is True, f"read {wiring} and {detector}")
conv.SetHistAllocation(2)                                   # two threads
road.check(conv.LoadEventDataFiles(test_pirun.RUN, str(root / "data")) == 0, "loaded the event files")
ecm = K.ElementContainerMatrix()
road.check(conv.SetElementContainerMatrix(ecm, 1) == 0, f"counted: {ecm.PutSize()} tubes x {ecm(0).PutSize()} pixels")
got = test_pirun.by_pixel(ecm)
road.check(np.array_equal(got, expected) and np.array_equal(test_pirun.by_pixel(ecm, "e"), np.sqrt(expected)),
           f"counts and errors of all {test_pirun.NPIX} pixels x 4 bins equal numpy's ({int(got.sum())} counts)")

# 3. Geometry: tube t at scattering angle 20 + 25 t degrees, its pixels 10 mm
#    apart along the flight path (2 to 2.63 m). "PSDID" names a tube in mask files.
truth = []
for t in range(ecm.PutSize()):
    ecm(t).AddToHeader("PSDID", t)
    for k in range(ecm(t).PutSize()):
        ec = ecm(t, k)
        tt, l2 = math.radians(20.0 + 25.0 * t), 2000.0 + 10.0 * k
        ec.AddToHeader("PixelPosition", K.VecDouble([l2 * math.sin(tt), 0.0, l2 * math.cos(tt)]))
        pid = ec.PutHeaderPointer().PutInt4("PIXELID")
        truth.append(dict(i=pid // 1000, j=pid % 1000, tt=tt, l2=l2, y=np.array(ec.PutY()),
                          e=np.array(ec.PutE()), tof=np.array(ec.PutX())))
mask = root / "mask.txt"
mask.write_text("no pixel masked\n")                        # the first line is a title

# 4. The merge: Steps + 1 equal steps of L sin(theta), each summed on its first pixel's d edges.
steps = 3
merged = J.MergLumo().LsintMerg(ecm, steps, str(mask))
want = test_jov.numpy_merge(truth, steps)
same = merged.PutSize() == len(want)
for s, w in enumerate(want):
    ec = merged(s)
    ids = list(ec.PutHeaderPointer().PutInt4Vector("MergedPixels"))
    if w is None:
        same &= ids == []
        continue
    edges, y, e, members = w
    same &= ids == members and np.allclose(ec.Put("D_VALUE"), edges, rtol=1e-12) \
        and np.allclose(ec.Put("Intensity"), y, rtol=1e-9) and np.allclose(ec.Put("Error"), e, rtol=1e-9)
    road.say(f"step {s}: {len(ids)} pixels, d {edges[0]:.3f} .. {edges[-1]:.3f} A, {ec.Put('Intensity').__len__()} bins")
road.check(same, f"the {merged.PutSize()} merged steps equal numpy's: members, d edges, intensities, errors")
road.say("the merge records: " + " | ".join(merged.PutHeaderPointer().PutStringVector("DATAPROCESSED")))

# 5. A picture of the merged steps.
lines = []
for s in range(merged.PutSize()):
    d = np.array(merged(s).Put("D_VALUE"))
    if len(d) < 2:
        continue
    dat = roadkit.write_columns(road.path(f"step{s}.dat"), 0.5 * (d[1:] + d[:-1]), np.array(merged(s).Put("Intensity")))
    lines.append(f"'{dat}' using 1:2 with histeps title 'step {s}'")
road.plot(road.path("merged.png"), ["set title 'readout run merged by L sin(theta)'", "set xlabel 'd (A)'",
                                    "set ylabel 'counts'", "plot " + ", ".join(lines)])
road.say(f"files in {road.out}")
