"""The synthetic-run generator: its files, their names and formats, and a
truth that an independent reading of the event records reproduces."""
import dataclasses
import glob
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import synthrun

HERE = os.path.dirname(os.path.abspath(__file__))


@pytest.fixture(scope="module")
def tiny(tmp_path_factory):
    return synthrun.generate(str(tmp_path_factory.mktemp("tiny")), "tiny", seed=11)


# --- an independent reader of the description files and event records -------

def numbers(text):
    return [float(v) for v in text.replace(" ", "").split(",") if v]


def read_wiring(path):
    root = ET.parse(path).getroot()
    tubes = {}
    for daq in root.find("pixelInfo").findall("daq"):
        for mod in daq.findall("module"):
            for det in mod.findall("detector"):
                key = (int(daq.get("daqId")), int(mod.get("moduleNo")), int(det.get("i")))
                tubes[key] = (int(det.get("detId")), int(det.get("numPixel")))
    # Head pixel ids follow the detector ids, as the editor numbers them.
    head, nxt = {}, 0
    for det_id, npx in sorted(tubes.values()):
        head[det_id] = nxt
        nxt += npx
    psd = {int(p.get("detId")): numbers(p.text) for p in root.find("psdParam").findall("parameter")}
    pb = root.find("psdBinInfo").find("positionBin")
    pattern = root.find("tofBinPatternList").find("tofBinPattern")
    start, end, width = numbers(pattern.text)
    edges, e = [], start
    while e <= end:
        edges.append(e)
        e += width
    offset = float(root.find("tofBinInfo").find("tofBin").get("offsetBin"))
    return dict(tubes=tubes, head=head, psd=psd, delta_x=float(pb.get("deltaX")),
                offset_x=float(pb.get("offsetX")), edges=np.array(edges), offset=offset,
                pattern_type=int(pattern.get("type")), n_pixels=nxt)


def module_stream(run_folder, run_name, key):
    files = sorted(glob.glob(os.path.join(run_folder, "%s_%s_*.edb" % (run_name, key))))
    data = b"".join(open(f, "rb").read() for f in files)
    assert len(data) % 8 == 0
    return np.frombuffer(data, dtype=">u8").astype(np.uint64)


def field(words, shift, bits):
    return ((words >> np.uint64(shift)) & np.uint64((1 << bits) - 1)).astype(np.int64)


def decode_module(words, daq, module, wiring):
    """(pixel ids, times of flight) of the neutrons the converter counts, and
    the T0 records' pulse ids and clocks."""
    head = field(words, 56, 8)
    t0 = np.flatnonzero(head == 0x5B)
    assert len(t0) > 1, "no frames"
    body = words[t0[0]:]          # records before the first T0 are never counted
    h = field(body, 56, 8)
    n = body[h == 0x5A]
    ticks, slot = field(n, 32, 24), field(n, 24, 3)
    left, right = field(n, 12, 12), field(n, 0, 12)
    det, npx = np.full(len(n), -1), np.zeros(len(n), dtype=np.int64)
    for s in range(8):
        if (daq, module, s) in wiring["tubes"]:
            det[slot == s], npx[slot == s] = wiring["tubes"][(daq, module, s)]
    keep = det >= 0
    a, b, c, lld, hld = (np.array([wiring["psd"][d][k] if d >= 0 else 0.0 for d in det]) for k in range(5))
    total = left + right
    keep &= (total >= np.trunc(lld)) & (total <= np.trunc(hld))
    with np.errstate(divide="ignore", invalid="ignore"):
        x = a * right / (b * right + left) - c
        pos = np.trunc((x - wiring["offset_x"]) / wiring["delta_x"])
    keep &= (x >= 0) & (pos >= 0) & (pos < npx)
    heads = np.array([wiring["head"].get(d, 0) for d in det])
    pixel = (heads + np.where(keep, pos, 0)).astype(np.int64)
    tof = 0.025 * ticks + wiring["offset"]
    clocks = field(body[np.flatnonzero(h == 0x5B) + 1], 0, 56)
    return pixel[keep], tof[keep], field(body[h == 0x5B], 0, 40), field(body[h == 0x5B], 40, 8), clocks


def decode_clock(c):
    s, f, t = (c >> 26) & ((1 << 30) - 1), (c >> 11) & 0x7FFF, c & 0x7FF
    return f / 32768.0 + s + t * 2.5e-08


# --- tests ---------------------------------------------------------------------

@pytest.fixture(scope="module")
def odd(tmp_path_factory):
    """Another layout: a TOF offset, modules of 5 tubes, 16 pixels, 3 DAQ boards."""
    return synthrun.generate(str(tmp_path_factory.mktemp("odd")), "tiny", seed=5, tof_offset_us=12.5,
                             tubes_per_module=5, pixels_per_tube=16, n_daq=3, modules_per_daq=1,
                             n_events=6000, n_pulses=7, max_records_per_file=500, tof_delta_us=25.0)


@pytest.mark.parametrize("name", ["tiny", "odd"])
def test_records_decode_back_to_the_truth(name, request):
    """Every bin of the truth equals an independent decoding of the records."""
    tiny = request.getfixturevalue(name)
    truth = tiny.load_truth()
    wiring = read_wiring(tiny.wiring_path)
    assert wiring["pattern_type"] == 2
    np.testing.assert_array_equal(wiring["edges"], truth["bin_edges"])
    nb = len(wiring["edges"]) - 1
    counts = np.zeros((wiring["n_pixels"], nb), dtype=np.int64)
    for key in tiny.summary["modules"]:
        daq, module = int(key[:2]), int(key[3:])
        words = module_stream(tiny.run_folder, tiny.config.run_name, key)
        pixel, tof, pids, t0_module, clocks = decode_module(words, daq, module, wiring)
        b = np.searchsorted(wiring["edges"], tof, side="right") - 1
        ok = (b >= 0) & (b < nb)
        np.add.at(counts, (pixel[ok], b[ok]), 1)
        # T0s: consecutive pulse ids, the module's own number, a clock each 40 ms.
        assert np.all(np.diff(pids) == 1) and np.all(t0_module == module), key
        secs = np.array([decode_clock(int(c)) for c in clocks])
        np.testing.assert_allclose(np.diff(secs), 0.04, atol=1e-6)
        # The stream ends with a T0 and its clock: no neutron after the last T0.
        assert field(words[-2:], 56, 8).tolist() == [0x5B, 0x5C], key
    np.testing.assert_array_equal(truth["pixel_ids"], np.arange(wiring["n_pixels"]))
    np.testing.assert_array_equal(counts, truth["counts"])
    assert int(truth["counts"].sum()) == tiny.summary["events_counted"] > 0


def test_summary_accounts_for_every_record(tiny):
    s = tiny.summary
    assert s["events_counted"] + s["events_below_lld"] + s["events_above_hld"] + s["events_out_of_tof_range"] \
        == s["events_generated"] == sum(s["events_per_module"])
    assert sum(s["counted_by_line"].values()) == s["events_counted"]
    # Each rejection path is exercised by the tiny run.
    assert s["events_below_lld"] > 0 and s["events_out_of_tof_range"] > 0 and s["events_before_first_t0"] > 0
    records = sum(os.path.getsize(f) for f in tiny.event_files) // 8
    assert records == s["events_generated"] + s["events_before_first_t0"] + 2 * (s["num_pulses"] + 1) * s["num_modules"]
    with open(tiny.truth_json) as f:
        assert json.load(f)["events_counted"] == s["events_counted"]


def test_lines_sit_at_their_physical_times_of_flight(tiny):
    """Summed over pixels, the bins holding each pixel's elastic and inelastic
    time of flight stand far above the flat background."""
    t = tiny.load_truth()
    edges, counts = t["bin_edges"], t["counts"]
    rows = np.arange(len(counts))
    for line in ("tof_elastic_us", "tof_inelastic_us"):
        b = np.searchsorted(edges, t[line], side="right") - 1
        inside = (b >= 0) & (b < counts.shape[1])
        peak = counts[rows[inside], b[inside]].sum()
        assert peak > 10 * counts.mean() * inside.sum(), line
    # Flight paths: elastic TOF = (L1 + L2) / v_i for Ei.
    v = synthrun.VEL_PER_SQRT_MEV * np.sqrt(tiny.config.ei_mev)
    np.testing.assert_allclose(t["tof_elastic_us"], (tiny.config.l1_m + t["pixel_l2_m"]) / v * 1e6)


def test_same_seed_same_bytes_other_seed_other_events(tmp_path, tiny):
    again = synthrun.generate(str(tmp_path / "again"), "tiny", seed=11)
    other = synthrun.generate(str(tmp_path / "other"), "tiny", seed=12)

    def tree(run):
        out = {}
        for dirpath, _, names in os.walk(run.root):
            for name in names:
                p = os.path.join(dirpath, name)
                if name not in ("truth.json", "env.sh"):
                    out[os.path.relpath(p, run.root)] = open(p, "rb").read()
        return out

    a, b, c = tree(tiny), tree(again), tree(other)
    assert a.keys() == b.keys()
    for name in a:
        assert a[name] == b[name], name
    events = [n for n in a if n.endswith(".edb")]
    assert any(a[n] != c.get(n) for n in events)
    assert not np.array_equal(tiny.load_truth()["counts"], other.load_truth()["counts"])


def test_jobs_do_not_change_the_run(tmp_path, tiny):
    par = synthrun.generate(str(tmp_path / "par"), "tiny", seed=11, jobs=3)
    for f, g in zip(tiny.event_files, par.event_files):
        assert os.path.basename(f) == os.path.basename(g)
        assert open(f, "rb").read() == open(g, "rb").read()


def test_file_and_folder_names(tiny):
    cfg = tiny.config
    run_name = cfg.run_name
    assert run_name == "SYN001234"
    folder = os.path.basename(tiny.run_folder)
    assert len(folder) == 18 and folder.startswith(run_name)
    # Instrument data folder named by the three-character code, under the data root.
    assert os.path.dirname(tiny.run_folder) == os.path.join(tiny.data_dir, cfg.inst_code)
    names = sorted(os.listdir(tiny.run_folder))
    edb = [n for n in names if n.endswith(".edb")]
    assert set(names) - set(edb) == {"params"}
    keys = {}
    for n in edb:
        assert len(n) == 24 and n.startswith(run_name) and n.find(".edb") == 20, n
        assert re.fullmatch(r"SYN001234_\d\d_\d\d\d_\d\d\d\.edb", n), n
        keys.setdefault(n[10:16], []).append(int(n[17:20]))
    assert sorted(keys) == tiny.summary["modules"] == ["00_000", "00_001", "01_000", "01_001"]
    for k, seqs in keys.items():
        assert seqs == list(range(len(seqs))) and len(seqs) > 1, k   # split into sequence files
    env_file = os.path.join(tiny.run_folder, "params", "Velkaris", "environ_ana.xml")
    assert os.path.isfile(env_file)
    assert tiny.env == {"VELKARIS_DATA_DIR": tiny.data_dir,
                        "VELKARIS_BASE_DIR": os.path.join(tiny.root, "base"),
                        "VELKARIS_INST_CODE": "SYN", "VELKARIS_USR_DIR": tiny.user_dir}
    assert os.path.isdir(os.path.join(tiny.user_dir, "ana", "tmp"))
    assert os.path.join(tiny.env["VELKARIS_BASE_DIR"], "SYN", "ana", "xml") == tiny.param_dir


def test_tiny_stays_under_one_megabyte(tiny):
    total = sum(os.path.getsize(os.path.join(d, n)) for d, _, ns in os.walk(tiny.root) for n in ns)
    assert total < 1_000_000


def test_wiring_file_elements(tiny):
    cfg = tiny.config
    root = ET.parse(tiny.wiring_path).getroot()
    assert root.tag == "wiringInfo" and root.get("inst") == "SYN" and root.get("version") == "1.5"
    assert [c.tag for c in root] == ["pixelInfo", "tofBinInfo", "tofBinPatternList", "frameInfo",
                                     "tofTimeDependBackGround", "psdParam", "psdBinInfo"]
    det_ids = []
    for daq in root.find("pixelInfo"):
        mods = daq.findall("module")
        assert len(mods) == cfg.modules_per_daq
        for mod in mods:
            dets = mod.findall("detector")
            assert mod.get("detType") == "PSD" and int(mod.get("n")) == len(dets) == 8
            assert [int(d.get("i")) for d in dets] == list(range(8))
            for d in dets:
                assert d.get("numAxis") == "1" and int(d.get("numPixel")) == cfg.pixels_per_tube
                det_ids.append(int(d.get("detId")))
    assert det_ids == list(range(cfg.n_tubes))
    assert root.find("tofBinInfo/tofBin").text == "All"
    assert numbers(root.find("tofBinPatternList/tofBinPattern").text) == [5500.0, 9500.0, 40.0]
    assert root.find("frameInfo").get("frameNo") == "0"
    assert root.find("tofTimeDependBackGround/region").text == "None"
    params = root.find("psdParam").findall("parameter")
    assert sorted(int(p.get("detId")) for p in params) == det_ids
    for p in params:
        a, b, c, lld, hld = numbers(p.text)
        assert (lld, hld) == (cfg.lld, cfg.hld) and a > 0 and b > 0
        assert re.fullmatch(r"(-?\d+\.\d{6},){4}-?\d+\.\d{6}", p.text)
    pb = root.find("psdBinInfo/positionBin")
    assert pb.text == "ALL" and int(pb.get("numPixel")) == cfg.pixels_per_tube
    with open(tiny.wiring_path) as f:
        assert f.readline() == '<?xml version="1.0" encoding="utf-8"?>\n'


def test_detector_file_elements(tiny):
    cfg = tiny.config
    root = ET.parse(tiny.detector_path).getroot()
    assert root.tag == "detectorInfo" and root.get("inst") == "SYN"
    ii = root.find("instrumentInfo")
    for tag in ("L1", "TypicalL2", "TypicalDS"):
        assert float(ii.find(tag).text) > 0, tag          # reading fails on 0
    assert float(ii.find("L1").text) == 18000.0
    assert numbers(ii.find("samplePosition").text) == [0.0, 0.0, 0.0]
    pos = root.find("positionInfo")
    entries = pos.findall("position")
    assert int(pos.get("n")) == len(entries) == cfg.n_tubes
    truth = tiny.load_truth()
    for e in entries:
        v = numbers(e.text)
        assert e.get("numAxis") == "1" and len(v) == 8
        # Pixel centres along the tube, as the detector information computes them.
        d, n = int(e.get("detId")), cfg.pixels_per_tube
        t = np.array(v[3:6])
        f = (np.arange(n) + 0.5) / n
        centres = np.array(v[0:3]) + np.outer(f - v[6] / np.linalg.norm(t), t)
        np.testing.assert_allclose(centres, truth["pixel_positions"][d * n:(d + 1) * n], atol=1e-6)
    banks = root.find("bankInfo").findall("bank")
    assert int(root.find("bankInfo").get("n")) == len(banks) == cfg.n_daq
    covered = []
    for b in banks:
        first, last = map(int, b.text.split("-"))
        covered += range(first, last + 1)
        assert b.get("name")
    assert covered == list(range(cfg.n_tubes))


def test_environ_and_mask_files(tiny):
    for folder in (tiny.param_dir, tiny.run_param_dir):
        root = ET.parse(os.path.join(folder, "environ_ana.xml")).getroot()
        assert root.tag == "environ"
        ana = root.find("analysis")
        assert ana.find("instcode").text == "SYN"
        for tag in ("originwiringfile", "positioningfile"):
            assert os.path.isfile(os.path.join(folder, ana.find(tag).text))
        period = ana.find("infofilehistory/period")
        assert int(period.get("startrun")) <= tiny.config.run_number <= int(period.get("endrun"))
        for tag in ("wiringinfo", "detectorinfo", "maskinfo"):
            assert os.path.isfile(os.path.join(folder, period.find(tag).text)), tag
    # Text mask: a line of one detector id, a line of detId.position tokens.
    lines = [l for l in open(tiny.mask_path).read().splitlines() if not l.startswith("#")]
    whole = int(lines[0])
    picks = [tuple(map(int, tok.split("."))) for tok in lines[1].split()]
    assert [whole] == tiny.summary["masked_detector_ids"]
    assert [list(p) for p in picks] == tiny.summary["masked_pixel_positions"]
    n = tiny.config.pixels_per_tube
    expected = set(range(whole * n, whole * n + n)) | {d * n + p for d, p in picks}
    assert tiny.summary["masked_pixel_ids"] == sorted(expected)
    # XML mask: the same pixels.
    root = ET.parse(tiny.mask_xml_path).getroot()
    masks = root.find("masklist").findall("mask")
    assert masks[0].find("detector").text == str(whole)
    assert {int(m.find("pixelid").text) for m in masks[1:]} == {d * n + p for d, p in picks}


def test_disk_check_shrinks_the_bench_run():
    cfg = synthrun.make_config("bench")
    assert synthrun.fit_to_disk(cfg, 100 << 30) is cfg
    small = synthrun.fit_to_disk(cfg, 1 << 30)
    assert 100_000 <= small.n_events < cfg.n_events
    assert synthrun.estimate_bytes(small) + (512 << 20) <= 1 << 30
    with pytest.raises(ValueError, match="not enough free disk"):
        synthrun.fit_to_disk(cfg, 600 << 20)


@pytest.mark.parametrize("bad", [dict(inst_code="SY"), dict(run_number=1_000_000), dict(tubes_per_module=9),
                                 dict(lld=5000, hld=4000), dict(hw_mev=50.0), dict(frac_elastic=0.9)])
def test_invalid_configs_are_refused(bad):
    with pytest.raises(ValueError):
        synthrun.make_config("tiny", **bad)


def test_command_line(tmp_path):
    out = subprocess.run([sys.executable, os.path.join(HERE, "synthrun.py"), str(tmp_path / "cli"),
                          "--preset", "tiny", "--seed", "2", "--events", "500", "--run", "77"],
                         capture_output=True, text=True, check=True).stdout
    assert "tiny run SYN000077" in out and "500 events" in out
    env = open(tmp_path / "cli" / "env.sh").read()
    assert "export VELKARIS_INST_CODE='SYN'" in env
    assert os.path.isdir(tmp_path / "cli" / "data" / "SYN" / "SYN000077_20250101")


def test_a_folder_with_other_data_is_not_cleared(tmp_path):
    (tmp_path / "data").mkdir()
    (tmp_path / "data" / "keep.txt").write_text("mine")
    with pytest.raises(ValueError, match="no synthetic run"):
        synthrun.generate(str(tmp_path), "tiny", seed=1, n_events=100)
    assert (tmp_path / "data" / "keep.txt").read_text() == "mine"
    # An earlier run in the same folder is replaced.
    synthrun.generate(str(tmp_path / "run"), "tiny", seed=1, n_events=100)
    again = synthrun.generate(str(tmp_path / "run"), "tiny", seed=2, n_events=200)
    assert again.summary["events_generated"] == 200
