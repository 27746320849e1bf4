"""Wiring information: reader tables and the wiring file.

1. SetInfoAsReader for 1,500 detectors x 1,024 pixels with an "All" bin
   assignment, against numpy building the same maps (pixel id <-> inner
   index <-> detector id, detector id <-> inner index, bin assignment per
   pixel) with np.repeat/np.arange. Time is the median over fresh models
   (each built and freed outside the timing), after one warm-up build per
   side; the peak memory of the tables is measured in a child process of its
   own for each side (goals: under 2x numpy's time, under 300 MB).
   Most of numpy's time is the first touch of its fresh arrays (page faults
   and zeroing of about 100 MB): whether the allocator hands freed arrays
   back to the system (a mapping of their own, or a trim of the heap's top,
   which a small object left above them prevents) decides between about
   20 and 55 ms, and that depends on what the process did before. So the
   times are taken in a child process whose allocator keeps freed memory
   (numpy at its fastest, steady), and again with the default allocator,
   each with the page faults per build beside it.
2. Reading and writing a wiring file of 1,600 tubes with their psdParam
   entries (WiringInfoEditorNodrik.Read and Write) against
   xml.etree.ElementTree parsing the file into the same records and
   building and writing the same document (goal: at least as fast), at
   400 to 6,400 tubes to show the time per tube stays flat (linear).
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import numpy as np

import KoltaVelkaris as V

N_DET = 1500
N_PIX = 1024
REPEAT = 7


# ---- 1. reader tables ---------------------------------------------------------------

def wiring_model():
    ed = V.WiringInfoEditorBase()
    for d in range(N_DET):
        ed.SetPixelInfo(d // 100, (d % 100) // 8, d, -1, N_PIX, "PSD")
    ed.SetTofBinInfo(0)
    return ed


def numpy_maps():
    det_ids = np.arange(N_DET, dtype=np.int32)
    counts = np.full(N_DET, N_PIX, dtype=np.int64)
    starts = np.zeros(N_DET, dtype=np.int64)
    starts[1:] = np.cumsum(counts)[:-1]
    heads = starts  # numbered by detector id, which is also the inner order here
    n = int(counts.sum())
    inner = np.arange(n, dtype=np.int32)
    det_of_inner = np.repeat(det_ids, counts)
    pixel_ids = (heads[det_of_inner] + inner - starts[det_of_inner]).astype(np.int32)
    pixel_conv = np.full((n, 3), -1, dtype=np.int32)
    pixel_conv[:, 0] = pixel_ids
    pixel_conv[pixel_ids, 1] = inner
    pixel_conv[pixel_ids, 2] = det_of_inner
    det_conv = np.full((N_DET, 2), -1, dtype=np.int32)
    det_conv[:, 0] = det_ids
    det_conv[det_ids, 1] = np.arange(N_DET, dtype=np.int32)
    pixel_to_inner = pixel_conv[:, 1].copy()
    tof_bin = np.zeros((n, 2))
    return pixel_conv, det_conv, pixel_to_inner, tof_bin


def median_ms(make, run):
    """Median time (ms) and median page faults of one build, after a warm-up build."""
    times, faults = [], []
    for k in range(REPEAT + 1):
        subject = make()
        f0 = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        t0 = time.perf_counter()
        result = run(subject)
        elapsed = time.perf_counter() - t0
        f1 = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        del subject, result
        if k > 0:
            times.append(elapsed)
            faults.append(f1 - f0)
    return statistics.median(times) * 1e3, statistics.median(faults)


CHILD = r"""
import os, sys
sys.path[:0] = %r
import bench_wiring as B
def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024
subject = B.wiring_model() if sys.argv[1] == "ours" else None
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak resident size starts again from here
before = status("VmRSS")
result = subject.SetInfoAsReader() if subject is not None else B.numpy_maps()
print(status("VmHWM") - before)
"""


def peak_mb(side):
    here = os.path.dirname(os.path.abspath(__file__))
    out = subprocess.run([sys.executable, "-c", CHILD % ([here] + sys.path), side],
                         check=True, capture_output=True, text=True).stdout
    return int(out.split()[-1]) / 1e6


# The allocator keeps freed memory when its mmap and trim thresholds are above
# the tables' size (glibc's environment settings, which the build respects).
KEEP_MEMORY = {"MALLOC_MMAP_THRESHOLD_": str(1 << 30), "MALLOC_TRIM_THRESHOLD_": str(1 << 30)}


def table_times():
    ours, fo = median_ms(wiring_model, lambda ed: ed.SetInfoAsReader())
    peer, fp = median_ms(lambda: None, lambda _: numpy_maps())
    saved = os.environ.get("VELKARIS_MULTH")
    os.environ["VELKARIS_MULTH"] = "1"
    ours1, _ = median_ms(wiring_model, lambda ed: ed.SetInfoAsReader())
    if saved is None:
        del os.environ["VELKARIS_MULTH"]
    else:
        os.environ["VELKARIS_MULTH"] = saved
    print("  time   ours %7.1f ms   numpy %7.1f ms   ratio %.2f  (goal < 2)   faults/build ours %d numpy %d" % (
        ours, peer, ours / peer, fo, fp))
    print("  time   ours, one thread (VELKARIS_MULTH=1) %7.1f ms   ratio %.2f" % (ours1, ours1 / peer))


def table_times_in_child(extra_env):
    here = os.path.abspath(__file__)
    env = dict(os.environ)
    env.update(extra_env)
    out = subprocess.run([sys.executable, here, "--table-times"], env=env, check=True, capture_output=True,
                         text=True).stdout
    sys.stdout.write(out)


def bench_tables():
    print("SetInfoAsReader, %d detectors x %d pixels, All assignment (median of %d after a warm-up)" % (
        N_DET, N_PIX, REPEAT))
    print(" allocator keeps freed memory (numpy's arrays reused, no page faults on its side):")
    table_times_in_child(KEEP_MEMORY)
    print(" default allocator:")
    table_times_in_child({})
    mo, mp = peak_mb("ours"), peak_mb("numpy")
    print("  memory ours %7.1f MB   numpy %7.1f MB   ratio %.2f  (goal < 300 MB)" % (mo, mp, mo / mp))


# ---- 2. wiring file -------------------------------------------------------------------

def wiring_text(tubes):
    """A Nodrik wiring file: 8 tubes per module, 50 modules per DAQ board."""
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<wiringInfo inst="SIK" version="1.5" update="20240101000000">', "<pixelInfo>"]
    for d in range((tubes + 399) // 400):
        out.append('<daq daqId="%d">' % d)
        for m in range(50):
            first = d * 400 + m * 8
            if first >= tubes:
                break
            out.append('<module moduleNo="%d" detType="PSD" n="8">' % m)
            for i in range(8):
                out.append('<detector i="%d" detId="%d" numAxis="1" numPixel="128"/>' % (i, first + i))
            out.append("</module>")
        out.append("</daq>")
    out.append("</pixelInfo>")
    out.append('<tofBinInfo><tofBin patternId="0" offsetBin="0.000000">All</tofBin></tofBinInfo>')
    out.append('<tofBinPatternList><tofBinPattern patternId="0" type="2">1000.000000,40000.000000,10.000000'
               "</tofBinPattern></tofBinPatternList>")
    out.append('<frameInfo frameNo="0" boundary="0.000000" type="tof"/>')
    out.append("<tofTimeDependBackGround><region>None</region></tofTimeDependBackGround>")
    out.append("<psdParam>")
    for t in range(tubes):
        out.append('<parameter detId="%d">%f,%f,%f,%f,%f</parameter>' % (t, 1.0 + t * 1e-4, 0.5, 0.01, 100.0, 3000.0))
    out.append("</psdParam>")
    out.append('<psdBinInfo psdBinSetId="0"><positionBin i="0" numPixel="128" deltaX="0.007813" '
               'offsetX="0.000000">ALL</positionBin></psdBinInfo>')
    out.append("</wiringInfo>")
    return "\n".join(out)


def et_read(path):
    """The same records from ElementTree: boards, modules, detectors, patterns, PSD parameters."""
    root = ET.parse(path).getroot()
    boards = {}
    det_loc = {}
    for daq in root.find("pixelInfo").findall("daq"):
        d = int(daq.get("daqId"))
        mods = boards.setdefault(d, {})
        for mod in daq.findall("module"):
            m = int(mod.get("moduleNo"))
            dets = []
            for k, det in enumerate(mod.findall("detector")):
                det_id = int(det.get("detId"))
                dets.append((mod.get("detType"), det_id, -1, int(det.get("numPixel")), int(det.get("numAxis"))))
                det_loc[det_id] = (d, m, k)
            mods[m] = (mod.get("detType"), dets)
    patterns = {int(p.get("patternId")): (int(p.get("type")), [float(v) for v in p.text.split(",")])
                for p in root.find("tofBinPatternList").findall("tofBinPattern")}
    assigns = [(int(b.get("patternId")), float(b.get("offsetBin")), b.text)
               for b in root.find("tofBinInfo").findall("tofBin")]
    psd = {int(p.get("detId")): [float(v) for v in p.text.split(",")]
           for p in root.find("psdParam").findall("parameter")}
    return boards, det_loc, patterns, assigns, psd


def et_write(model, path):
    boards, det_loc, patterns, assigns, psd = model
    root = ET.Element("wiringInfo", inst="SIK", version="1.5", update="20240101000000")
    pix = ET.SubElement(root, "pixelInfo")
    for d, mods in sorted(boards.items()):
        daq = ET.SubElement(pix, "daq", daqId=str(d))
        for m, (typ, dets) in sorted(mods.items()):
            mod = ET.SubElement(daq, "module", moduleNo=str(m), detType=typ, n=str(len(dets)))
            for k, det in enumerate(dets):
                ET.SubElement(mod, "detector", i=str(k), detId=str(det[1]), numAxis=str(det[4]), numPixel=str(det[3]))
    bins = ET.SubElement(root, "tofBinInfo")
    for pid, off, conts in assigns:
        ET.SubElement(bins, "tofBin", patternId=str(pid), offsetBin="%f" % off).text = conts
    pats = ET.SubElement(root, "tofBinPatternList")
    for pid, (typ, vals) in sorted(patterns.items()):
        ET.SubElement(pats, "tofBinPattern", patternId=str(pid), type=str(typ)).text = ",".join("%f" % v for v in vals)
    ET.SubElement(root, "frameInfo", frameNo="0", boundary="%f" % 0.0, type="tof")
    ET.SubElement(ET.SubElement(root, "tofTimeDependBackGround"), "region").text = "None"
    par = ET.SubElement(root, "psdParam")
    for det_id, vals in sorted(psd.items()):
        ET.SubElement(par, "parameter", detId=str(det_id)).text = ",".join("%f" % v for v in vals)
    bi = ET.SubElement(root, "psdBinInfo", psdBinSetId="0")
    ET.SubElement(bi, "positionBin", i="0", numPixel="128", deltaX="0.007813", offsetX="0.000000").text = "ALL"
    tree = ET.ElementTree(root)
    ET.indent(tree, "    ")
    tree.write(path, encoding="utf-8", xml_declaration=True)


def best_ms(fn, setup=None):
    times = []
    for _ in range(REPEAT):
        if setup is not None:
            setup()
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times) * 1e3


def remove_if_there(path):
    if os.path.exists(path):
        os.remove(path)


def bench_file():
    print("Wiring file with psdParam entries: read and write (best of %d)" % REPEAT)
    print("  %6s %10s %10s %6s %10s %10s %6s %12s" % ("tubes", "read ours", "ET", "ratio", "write ours", "ET", "ratio",
                                                      "us/tube r+w"))
    with tempfile.TemporaryDirectory() as tmp:
        for tubes in (400, 800, 1600, 3200, 6400):
            src = os.path.join(tmp, "w%d.xml" % tubes)
            with open(src, "w") as f:
                f.write(wiring_text(tubes))
            ed = V.WiringInfoEditorNodrik()
            assert ed.Read(src) and len(ed.PsdParams) == tubes
            r_ours = best_ms(lambda: ed.Read(src))
            r_peer = best_ms(lambda: et_read(src))
            model = et_read(src)
            out_ours = os.path.join(tmp, "o%d.xml" % tubes)
            out_peer = os.path.join(tmp, "e%d.xml" % tubes)
            # Each write makes a new file: rewriting one in place makes the file
            # system flush it on close (its guard for files replaced by
            # truncation), a cost of the disk's, not of either writer.
            w_ours = best_ms(lambda: ed.Write(out_ours), lambda: remove_if_there(out_ours))
            w_peer = best_ms(lambda: et_write(model, out_peer), lambda: remove_if_there(out_peer))
            print("  %6d %8.2f ms %7.2f ms %6.2f %8.2f ms %7.2f ms %6.2f %12.2f" % (
                tubes, r_ours, r_peer, r_ours / r_peer, w_ours, w_peer, w_ours / w_peer,
                (r_ours + w_ours) * 1e3 / tubes))


if __name__ == "__main__":
    os.environ.setdefault("VELKARIS_INST_CODE", "SIK")
    if sys.argv[1:] == ["--table-times"]:
        table_times()
    else:
        bench_tables()
        bench_file()
