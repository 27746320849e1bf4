"""XML store against xml.etree.ElementTree on a 10^5-element description file.

Both sides load the same file and then read every element once: for each
detector its id, and each of its three positions through a condition path
(node form "position,axis=x" on the store, "position[@axis='x']" on
ElementTree). A second figure looks detectors up by id from the document root,
which is a scan of all detectors per query on both sides.

Loading is bound by first-touch page faults of the new tree's memory (the
property tree takes about twice the memory of ElementTree's), so the first
load in the process ("cold") is shown beside the best of three repeats
("warm"), where the allocator may hand back the memory of the freed tree.
"""
import os
import random
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import KoltaYXA as K

N_DET = 25000  # 1 + 25000 detectors x (1 + 3 positions) = 100001 elements
REPEAT = 3


def make_file(path):
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<detectorInfo version="1">\n')
        for i in range(N_DET):
            f.write('  <detector id="%d" type="%s">\n' % (i, "psd" if i % 8 else "monitor"))
            for axis, v in (("x", i * 0.5), ("y", -i * 0.25), ("z", 1.5)):
                f.write('    <position axis="%s">%.4f</position>\n' % (axis, v))
            f.write("  </detector>\n")
        f.write("</detectorInfo>\n")


def best(fn):
    times = []
    result = None
    for _ in range(REPEAT):
        result = None  # the previous result is freed outside the timing
        t0 = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - t0)
    return min(times), result


def store_load(path):
    p = K.BoostXmlParser()
    p.SetQuiet()
    assert p.Load("d", path)
    return p


def store_walk(p):
    root = p.PutNode("d", "", "")
    out = []
    get = p.PutContent
    for det in p.PutFoundChildNodes(root, "detectorInfo/detector"):
        out.append((get(det, "", "id"),
                    get(det, "position,axis=x", ""),
                    get(det, "position,axis=y", ""),
                    get(det, "position,axis=z", "")))
    return out


def et_walk(tree):
    out = []
    for det in tree.getroot().findall("detector"):
        out.append((det.get("id"),
                    det.find("position[@axis='x']").text,
                    det.find("position[@axis='y']").text,
                    det.find("position[@axis='z']").text))
    return out


def store_by_id(p, ids):
    return [p.PutContent("d", "detectorInfo/detector[@id='%d']/position[@axis='x']" % i, "") for i in ids]


def et_by_id(tree, ids):
    root = tree.getroot()
    return [root.find("detector[@id='%d']/position[@axis='x']" % i).text for i in ids]


def row(name, t_store, t_et):
    print("%-34s store %9.2f ms   ElementTree %9.2f ms   ratio ET/store %5.2f"
          % (name, t_store * 1e3, t_et * 1e3, t_et / t_store))


def main():
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "detectorInfo.xml")
        make_file(path)
        print("file: %d detectors, %d elements, %.1f MB"
              % (N_DET, 1 + 4 * N_DET, os.path.getsize(path) / 1e6))

        t0 = time.perf_counter()
        p = store_load(path)
        t_sc = time.perf_counter() - t0
        t0 = time.perf_counter()
        tree = ET.parse(path)
        t_ec = time.perf_counter() - t0
        p = tree = None
        t_sl, p = best(lambda: store_load(path))
        t_el, tree = best(lambda: ET.parse(path))
        t_sw, s_rows = best(lambda: store_walk(p))
        t_ew, e_rows = best(lambda: et_walk(tree))
        if s_rows != e_rows:
            sys.exit("results differ between the store and ElementTree")

        ids = random.Random(1).sample(range(N_DET), 200)
        t_si, s_ids = best(lambda: store_by_id(p, ids))
        t_ei, e_ids = best(lambda: et_by_id(tree, ids))
        if s_ids != e_ids:
            sys.exit("results differ between the store and ElementTree")

        row("load, cold", t_sc, t_ec)
        row("load, warm", t_sl, t_el)
        row("every element once (node form)", t_sw, t_ew)
        row("cold load + every element once", t_sc + t_sw, t_ec + t_ew)
        row("warm load + every element once", t_sl + t_sw, t_el + t_ew)
        row("200 look-ups by id from the root", t_si, t_ei)


if __name__ == "__main__":
    main()
