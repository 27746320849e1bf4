"""Detector information against its peers, in one run.

1. A detector-information file of 1,600 tube positions and 200,000
   time-focusing params: our editor's Read (parse and import into the records)
   and Write (build the document from the records and save it) against
   xml.etree.ElementTree parsing the same file (alone, and with the same
   numbers taken out into lists) and writing the same document (the parsed
   tree alone, and built from lists). Goal: at least as fast, and linear in
   the file's size (the time per element is shown at 1/4, 1/2 and the whole).

2. Positions and solid angles of 1.5 x 10^6 tube pixels, asked pixel by
   pixel as the decoder does (bench_tubepixels, C++), against a numpy
   vectorised form of the same formulas. Goal: at least 2x faster. The sums
   of both sides are compared, so the two compute the same thing.
"""
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import numpy as np

import KoltaVelkaris as V
from benchtime import best_time

N_TFP = 200000
N_POS = 1600
REPEAT = 3


def make_editor(n_tfp, n_pos):
    ed = V.DetectorInfoEditorBase()
    ed.InstCode = "XUR"
    ed.SetInstInfoL1(18000.0)
    ed.SetInstInfoSamplePosition(0.0, 0.0, 0.0)
    ed.SetInstInfoTypicalL2(4000.0)
    ed.SetInstInfoTypicalDS(25.4)
    ids = list(range(n_tfp))
    ed.SetTfpInfo(ids, [1.0 + i * 1e-4 for i in ids], [0.5 + i * 1e-5 for i in ids])
    for d in range(n_pos):
        ed.SetPositionInfo(d, 1, [4000.0, d * 0.25, -500.0, 0.0, 0.0, 1000.0, 500.0, 25.4])
    ed.SetBankInfo(0, "all", "0-%d" % (n_pos - 1))
    return ed


def our_read(path):
    ed = V.DetectorInfoEditorBase()
    assert ed.Read(path)
    return ed


def et_read(path):
    return ET.parse(path)


def et_read_values(path):
    root = ET.parse(path).getroot()
    tfp = {}
    for p in root.find("tfp"):
        a, b = p.text.split(",")
        tfp[int(p.get("pixId"))] = (float(a), float(b))
    pos = {}
    for p in root.find("positionInfo"):
        pos[int(p.get("detId"))] = (int(p.get("numAxis")), [float(v) for v in p.text.split(",")])
    return tfp, pos


def et_build(n_tfp, n_pos):
    root = ET.Element("detectorInfo", inst="XUR", version="1.5", update="")
    inst = ET.SubElement(root, "instrumentInfo")
    for tag, text in (("L1", "18000.000000"), ("samplePosition", "0.000000,0.000000,0.000000"),
                      ("TypicalL2", "4000.000000"), ("TypicalDS", "25.400000")):
        ET.SubElement(inst, tag).text = text
    tfp = ET.SubElement(root, "tfp", n=str(n_tfp))
    for i in range(n_tfp):
        ET.SubElement(tfp, "param", pixId=str(i), i=str(i + 1)).text = "%f,%f" % (1.0 + i * 1e-4, 0.5 + i * 1e-5)
    posi = ET.SubElement(root, "positionInfo", n=str(n_pos))
    for d in range(n_pos):
        ET.SubElement(posi, "position", detId=str(d), i=str(d), numAxis="1").text = ",".join(
            "%f" % v for v in (4000.0, d * 0.25, -500.0, 0.0, 0.0, 1000.0, 500.0, 25.4))
    bank = ET.SubElement(root, "bankInfo", n="1")
    ET.SubElement(bank, "bank", bankId="0", i="0", name="all").text = "0-%d" % (n_pos - 1)
    return ET.ElementTree(root)


def xml_figures(tmp):
    print("-- detector file: %d positions, %d time-focusing params" % (N_POS, N_TFP))
    ed = make_editor(N_TFP, N_POS)
    path = os.path.join(tmp, "det.xml")
    assert ed.Write(path)
    size = os.path.getsize(path)
    tree = ET.parse(path)
    values = et_read_values(path)
    back = our_read(path)
    assert list(back.PutTfpInfo(N_TFP - 1)) == list(values[0][N_TFP - 1])
    assert len(back.PutPositionInfoDetIdList()) == len(values[1]) == N_POS

    t_read = best_time(lambda: our_read(path), REPEAT)
    t_et = best_time(lambda: et_read(path), REPEAT)
    t_et_values = best_time(lambda: et_read_values(path), REPEAT)
    out_ours = os.path.join(tmp, "ours.xml")
    out_et = os.path.join(tmp, "et.xml")
    t_write = best_time(lambda: ed.Write(out_ours), REPEAT)
    t_et_write = best_time(lambda: tree.write(out_et, encoding="utf-8", xml_declaration=True), REPEAT)
    t_et_build_write = best_time(lambda: et_build(N_TFP, N_POS).write(out_et, encoding="utf-8", xml_declaration=True), REPEAT)
    print("file size %.1f MB" % (size / 1e6))
    rows = [
        ("read  (parse + records)", t_read, "ET.parse", t_et),
        ("read  (parse + records)", t_read, "ET.parse + values", t_et_values),
        ("write (records -> file)", t_write, "ET tree.write", t_et_write),
        ("write (records -> file)", t_write, "ET build + write", t_et_build_write),
    ]
    for ours, t_o, peer, t_p in rows:
        print("%-24s %8.1f ms   %-18s %8.1f ms   peer/ours %.2f" % (ours, t_o * 1e3, peer, t_p * 1e3, t_p / t_o))

    print("-- linearity: time per element (tfp params + positions)")
    for frac in (4, 2, 1):
        n_tfp, n_pos = N_TFP // frac, N_POS // frac
        e = make_editor(n_tfp, n_pos)
        p = os.path.join(tmp, "lin%d.xml" % frac)
        tw = best_time(lambda: e.Write(p), REPEAT)
        tr = best_time(lambda: our_read(p), REPEAT)
        n = n_tfp + n_pos
        print("%7d elements: read %6.0f ns/element, write %6.0f ns/element" % (n, tr / n * 1e9, tw / n * 1e9))


def numpy_tubes(T=1500, N=1000):
    d = np.arange(T)
    phi = -2.0 + 4.0 * d / T
    z0 = -300.0 + 600.0 * ((d * 7) % 11) / 10.0
    P = np.stack([4000.0 * np.cos(phi), 4000.0 * np.sin(phi), z0], axis=1)
    t = np.tile(np.array([0.0, 0.0, 1000.0]), (T, 1))
    off = np.full(T, 500.0)
    w = np.full(T, 25.4)

    def run():
        # Position: P + t (f - p6 / L), with the pixel extents of a tube with width.
        L = np.sqrt((t * t).sum(1))
        f = (np.arange(N) + 0.5) / N
        s = off[:, None] / L[:, None] - f[None, :]
        r = P[:, None, :] - t[:, None, :] * s[..., None]
        ext = np.where(t / N < w[:, None], w[:, None], t / N)
        # Solid angle: -A (r . v) / |r|^3, v = unit(unit(r x t) x t).
        A = w * L / N
        tt = np.broadcast_to(t[:, None, :], r.shape)
        c = np.cross(r, tt)
        u = c / np.sqrt((c * c).sum(-1))[..., None]
        c = np.cross(u, tt)
        v = c / np.sqrt((c * c).sum(-1))[..., None]
        rn = np.sqrt((r * r).sum(-1))
        omega = -A[:, None] * (r * v).sum(-1) / rn ** 3
        return r, ext, omega

    return run


def tube_figures():
    print("-- positions and solid angles of 1.5e6 tube pixels")
    exe = os.path.join(os.path.dirname(os.path.abspath(V.__file__)), "..", "bench", "bench_tubepixels")
    if not os.access(exe, os.X_OK):
        print("bench_tubepixels not built (%s); skipped" % exe)
        return
    res = subprocess.run([exe, "--benchmark_format=json", "--benchmark_min_time=1"], capture_output=True, text=True,
                         check=True)
    bench = json.loads(res.stdout)["benchmarks"][0]
    t_ours = bench["real_time"] / 1e3 if bench["time_unit"] == "ms" else bench["real_time"] / 1e9
    run = numpy_tubes()
    result = []
    t_np = best_time(lambda: result.append(run()), REPEAT)
    r, _, omega = result[-1]
    sum_omega, sum_x = float(omega.sum()), float(r[..., 0].sum())
    assert abs(sum_omega - bench["sum_omega"]) <= 1e-9 * abs(sum_omega), (sum_omega, bench["sum_omega"])
    assert abs(sum_x - bench["sum_x"]) <= 1e-9 * abs(sum_x), (sum_x, bench["sum_x"])
    print("ours (per pixel, C++) %8.1f ms   numpy (vectorised) %8.1f ms   numpy/ours %.2f" %
          (t_ours * 1e3, t_np * 1e3, t_np / t_ours))


def main():
    V.VelkarisLogger.getInstance()
    with tempfile.TemporaryDirectory() as tmp:
        xml_figures(tmp)
    tube_figures()
    return 0


if __name__ == "__main__":
    sys.exit(main())
