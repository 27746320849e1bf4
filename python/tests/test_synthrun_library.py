"""Synthetic runs read by the reduction library itself: the T0 tools index the
event files, the test event writer encodes the same records, and the
description-file readers take the generated files."""
import glob
import os
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import KoltaCore as K
import KoltaVelkaris as V
import synthrun


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    return synthrun.generate(str(tmp_path_factory.mktemp("lib")), "tiny", seed=21)


def module_files(run, key):
    return sorted(glob.glob(os.path.join(run.run_folder, "%s_%s_*.edb" % (run.config.run_name, key))))


def test_t0_tools_index_every_pulse_across_sequence_files(run, capfd):
    cfg = run.config
    for key in run.summary["modules"]:
        files = module_files(run, key)
        words = np.concatenate([np.fromfile(f, dtype=">u8") for f in files])
        own = np.flatnonzero((words >> np.uint64(56)) == 0x5B)
        tools = V.T0TreatToolsNodrik()
        assert tools.readOrgEvent(files) == 0, key
        index, pids = list(tools.PutT0Index()), list(tools.PutPulseId())
        # Every T0 written (the pulses and the closing one) at its record position.
        assert index[:len(own)] == own.tolist(), key
        assert index[0] == cfg.pre_t0_events
        assert len(own) == cfg.n_pulses + 1
        assert np.all(np.diff(pids[:len(own)]) == 1)
        diffs = np.array(tools.PutT0ClockDiff())[1:len(own)]
        np.testing.assert_allclose(diffs, 40000.0, atol=0.05)
        start = list(tools.putMeasPeriodFromT0())[:6]
        assert start == [2025.0, 1.0, 1.0, 0.0, 0.0, 0.0], key
    capfd.readouterr()


@pytest.mark.parametrize("tof,slot", [(1000.0, 3), (7012.5, 0), (9499.975, 7)])
def test_neutron_records_match_the_test_event_writer(tof, slot):
    mine = synthrun.neutron_words(np.array([int(tof * 40)]), np.array([slot]), np.array([1024]),
                                  np.array([1024])).astype(">u8").tobytes()
    assert V.EventDataCreator().encodeNeutronEvent(tof, 0, slot) == mine


@pytest.mark.parametrize("pid,clock", [(1, 0.0), (258, synthrun.CLOCK_START_SEC + 0.04),
                                       (1_000_000, synthrun.CLOCK_START_SEC + 1234 * 0.04)])
def test_t0_and_clock_records_match_the_test_event_writer(pid, clock):
    mine = np.array([synthrun.t0_words(np.array([pid]), 0)[0],
                     synthrun.clock_words(np.array([clock]))[0]], dtype=np.uint64).astype(">u8").tobytes()
    assert V.EventDataCreator().encodePidClockEvent(pid, clock) == mine


def test_detector_editor_reads_the_generated_file(run, capfd):
    cfg, truth = run.config, run.load_truth()
    n = cfg.pixels_per_tube
    ed = V.DetectorInfoEditorNodrik(run.detector_path, True)
    assert ed._Status is True
    assert ed.PutInstL1() == 18000.0 and ed.PutInstTypicalL2() == 2500.0 and ed.PutInstTypicalDS() > 0
    assert list(ed.PutPositionInfoDetIdList()) == list(range(cfg.n_tubes))
    assert list(ed.PutBankIdList()) == list(range(cfg.n_daq))
    for b, name, first, last in [(bk["id"], bk["name"], *bk["detectors"]) for bk in run.summary["banks"]]:
        assert ed.PutBankName()[b] == name
        assert list(ed.PutDetIdInBank(b)) == list(range(first, last + 1))
    for d in range(cfg.n_tubes):
        for k in range(n):
            pos = list(ed.CalcPsdPixelPosition(d, k, n))
            np.testing.assert_allclose(pos[:3], truth["pixel_positions"][d * n + k], atol=1e-6)
            assert ed.CalcPsdPixelSolidAngle(d, k, n) > 0
    assert capfd.readouterr().out == ""      # no width warning, no invalid id


def test_environ_file_names_the_run_files(run, monkeypatch, capfd):
    for k, v in run.env.items():
        monkeypatch.setenv(k, v)
    V.VelkarisClearRunDataPathDict()
    try:
        # The run's own copy comes first and names its neighbours.
        by_run = V.VelkarisAnaEnvironReader(run.config.run_number, True)
        assert by_run._Status is True and by_run._InstCode == "SYN"
        assert by_run._VelkarisParamFolder == run.run_param_dir
        files = [os.path.join(run.run_param_dir, os.path.basename(p))
                 for p in (run.wiring_path, run.detector_path, run.mask_path)]
        assert list(by_run.PutParamFiles(run.config.run_number, 0, True)) == files
        # The installed one, found through the parameter folders.
        installed = V.VelkarisAnaEnvironReader("")
        assert installed._Status is True
        assert list(installed.PutParamFiles(run.config.run_number, 0, True)) == \
            [run.wiring_path, run.detector_path, run.mask_path]
    finally:
        V.VelkarisClearRunDataPathDict()
    assert "ERROR" not in capfd.readouterr().out


def converted_like_matrix(cfg):
    """An empty matrix laid out as the converter fills it: one array per tube
    (DETID), one histogram per pixel (PIXELID)."""
    n = cfg.pixels_per_tube
    mat = K.ElementContainerMatrix()
    for d in range(cfg.n_tubes):
        arr = K.ElementContainerArray()
        arr.AddToHeader("DETID", d)
        for p in range(n):
            ec = K.ElementContainer()
            ec.AddToHeader("PIXELID", d * n + p)
            ec.Add("TOF", [0.0, 1.0, 2.0], "micro-sec")
            ec.Add("Intensity", [1.0, 2.0], "counts")
            ec.Add("Error", [1.0, 1.0], "counts")
            ec.SetKeys("TOF", "Intensity", "Error")
            arr.Add(ec)
        mat.Add(arr)
    return mat


@pytest.mark.parametrize("form", ["txt", "xml"])
def test_mask_files_mark_the_listed_pixels(run, form, capfd):
    cfg = run.config
    mat = converted_like_matrix(cfg)
    mask = V.VelkarisSetMask(mat)
    assert mask.ReadFile(run.mask_path if form == "txt" else run.mask_xml_path) is True
    assert mask.Execute() is True

    def masked(h):
        return h.CheckKey("MASKED") == 1 and h.PutInt4("MASKED") == 1

    n = cfg.pixels_per_tube
    pixels = [d * n + p for d in range(cfg.n_tubes) for p in range(n) if masked(mat(d, p).PutHeaderPointer())]
    assert pixels == run.summary["masked_pixel_ids"]
    tubes = [d for d in range(cfg.n_tubes) if masked(mat(d).PutHeaderPointer())]
    assert tubes == run.summary["masked_detector_ids"]
    assert "ERROR" not in capfd.readouterr().out


def test_wiring_editor_reads_the_generated_file(run, capfd):
    cfg, truth = run.config, run.load_truth()
    n = cfg.pixels_per_tube
    root = ET.parse(run.wiring_path).getroot()
    psd = {int(p.get("detId")): tuple(float(v) for v in p.text.split(","))
           for p in root.find("psdParam").findall("parameter")}
    pb = root.find("psdBinInfo/positionBin")

    ed = V.WiringInfoEditorNodrik(run.wiring_path)
    assert ed._Status and ed.InstCode == "SYN"
    assert (ed.MaxPixelId, ed.NumOfInnerDet, ed.NumOfInnerPixel) == (cfg.n_pixels - 1, cfg.n_tubes, cfg.n_pixels)
    for d in range(cfg.n_tubes):
        daq, mod, slot = run.tube_location(d)
        assert ed.PixelInfoStore[daq][mod][slot] == (d, d, d * n, n)
        assert ed.PsdParamsList[d] == psd[d]
        assert ed.PsdBinInfoList[d] == (float(n), float(pb.get("deltaX")), float(pb.get("offsetX")))
    # Inner pixel order is the pixel-id order of the truth (the table keeps
    # a spare slot after the last pixel).
    inner = list(ed.PixelIdToInnerId)
    assert inner[:cfg.n_pixels] == list(truth["pixel_ids"]) and set(inner[cfg.n_pixels:]) <= {-1}
    assert list(ed.TofBinInfoList) == [(0.0, cfg.tof_offset_us)] * cfg.n_pixels
    pattern = ed.TofBinPtnInfo[0]
    assert (pattern.type, pattern.PatternVect) == (2, (cfg.tof_start_us, cfg.tof_end_us, cfg.tof_delta_us))
    assert ed.FrameBoundaryInfo.frameNo == 0
    # The conversion dictionary gives every pixel the truth's bin edges.
    dic = ed.PutConversionDictionary()
    for p in (0, cfg.n_pixels // 2, cfg.n_pixels - 1):
        assert list(dic.PutTofBin(p, pattern.type, pattern.PatternVect)) == list(truth["bin_edges"])
    assert "ERROR" not in capfd.readouterr().out
