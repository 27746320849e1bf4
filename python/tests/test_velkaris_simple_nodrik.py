"""The simple Nodrik converter and the time-dependent background, from a
script, on a synthetic run with known truth.

The simple converter lays out every module on DAQ board 0, module m holding
tubes 8m .. 8m + 7: the synthetic run's module index (DAQ x modules + module)
is that m, so its pixel ids are the truth's. Each module's events come in
several sequence files, read one after the other.

The run's background is flat in time of flight; its lines lie above 6900 us,
so the region 5500-6500 us holds background only, and its counts in the
truth are the measured background exactly.
"""
import os
import re
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import KoltaCore as C
import KoltaVelkaris as V
import synthrun

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")
REGION = (5500.0, 6500.0)


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    return synthrun.generate(str(tmp_path_factory.mktemp("simple")), preset="tiny", seed=11, n_events=100000)


@pytest.fixture
def env(run, monkeypatch):
    for k, v in run.env.items():
        monkeypatch.setenv(k, v)
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    return run


def wiring_params(run):
    """Per detector (A, B, C), the pulse-height window and the position bins."""
    root = ET.parse(run.wiring_path).getroot()
    psd = {int(p.get("detId")): [float(v) for v in p.text.split(",")] for p in root.iter("parameter")}
    pos = next(root.iter("positionBin"))
    return psd, float(pos.get("deltaX")), float(pos.get("offsetX"))


def module_files(run):
    """Event files by simple-converter module number."""
    cfg = run.config
    files = {}
    for path in sorted(run.event_files):
        d, m = (int(x) for x in os.path.basename(path).split("_")[1:3])
        files.setdefault(d * cfg.modules_per_daq + m, []).append(path)
    return files


def converter(run, region=None, hist=None):
    cfg = run.config
    psd, delta, offset = wiring_params(run)
    c = V.VelkarisEventDataConverterSimpleNodrik()
    c.SetNumOfMod(cfg.n_modules)
    c.SetNumOfPixel(cfg.pixels_per_tube)
    for det, (a, b, cc, lld, hld) in psd.items():
        assert c.SetPsdParam(det, a, b, cc)
    c.SetPsdPH(cfg.lld, cfg.hld)
    c.SetPsdInfo(delta, offset)
    if region is not None:
        assert c._decoder._wirInfo.SetTimeDependBackGroundInfo("%f-%f" % region)
    edges = synthrun.tof_edges(cfg)
    assert c.SetHistParams(hist or "tof,%f,%f,%f" % (cfg.tof_start_us, cfg.tof_end_us, cfg.tof_delta_us))
    return c, edges


def read_all(c, run):
    for m, paths in sorted(module_files(run).items()):
        for p in paths:
            assert c.ReadEventData(m, p), p


def spectra(ecm):
    """(pixel ids, x, y, e) of a matrix, pixels in matrix order."""
    ids, xs, ys, es = [], [], [], []
    for i in range(ecm.PutSize()):
        eca = ecm.PutPointer(i)
        for j in range(eca.PutSize()):
            ec = eca.PutPointer(j)
            ids.append(ec.PutHeaderPointer().PutInt4("PIXELID"))
            xs.append(np.array(ec.PutX()))
            ys.append(np.array(ec.PutY()))
            es.append(np.array(ec.PutE()))
    return np.array(ids), xs, np.array(ys), np.array(es)


def test_histograms_equal_the_truth_bin_by_bin(env):
    run = env
    truth = run.load_truth()
    files = module_files(run)
    assert all(len(p) > 1 for p in files.values()), "every module should come in several files"
    c, edges = converter(run)
    read_all(c, run)
    ecm = C.ElementContainerMatrix()
    assert c.SetElementContainerMatrix(ecm)
    cfg = run.config
    assert ecm.PutSize() == cfg.n_tubes
    assert tuple(ecm.PutHeaderPointer().PutStringVector("DATAPROCESSED")) == ("E2H",)
    ids, xs, ys, es = spectra(ecm)
    assert np.array_equal(ids, truth["pixel_ids"])
    for x in xs:
        np.testing.assert_allclose(x, edges, rtol=0, atol=1e-9)
    # Counted, not the 1.0 of an unloaded run, and each event exactly once.
    np.testing.assert_array_equal(ys, truth["counts"])
    np.testing.assert_allclose(es, np.sqrt(truth["counts"]), rtol=1e-12)
    assert ys.sum() == run.summary["events_counted"]

    # A file read again is not counted again.
    first = files[0][0]
    assert c.ReadEventData(0, first)
    ecm2 = C.ElementContainerMatrix()
    assert c.SetElementContainerMatrix(ecm2)
    np.testing.assert_array_equal(spectra(ecm2)[2], truth["counts"])


def test_background_region_takes_off_the_flat_background(env, tmp_path):
    run = env
    truth = run.load_truth()["counts"].astype(float)
    cfg = run.config
    c, edges = converter(run, region=REGION)
    read_all(c, run)
    ecm = C.ElementContainerMatrix()
    assert c.SetElementContainerMatrix(ecm)
    ids, xs, ys, es = spectra(ecm)
    width = np.diff(edges)
    in_region = (edges[:-1] >= REGION[0]) & (edges[:-1] < REGION[1])
    assert in_region.sum() == 25

    # Per pixel: the region's counts over its width, taken off every bin.
    rate = truth[:, in_region].sum(axis=1) / (REGION[1] - REGION[0])
    background = rate[:, None] * width[None, :]
    np.testing.assert_allclose(ys, truth - background, rtol=0, atol=1e-9)
    np.testing.assert_allclose(es, np.sqrt(np.abs(truth - background)), rtol=0, atol=1e-6)
    for x in xs:
        np.testing.assert_allclose(x, edges, rtol=0, atol=1e-9)
    # The region is left with nothing on average, pixel by pixel.
    np.testing.assert_allclose(ys[:, in_region].sum(axis=1), 0.0, atol=1e-9)

    # What was taken off is the run's flat background: the counted
    # background events, within their counting spread.
    counted_bg = run.summary["counted_by_line"]["background"]
    taken = background.sum()
    factor = (cfg.tof_end_us - cfg.tof_start_us) / (REGION[1] - REGION[0])
    spread = factor * np.sqrt(counted_bg / factor)
    assert abs(taken - counted_bg) < 5 * spread, (taken, counted_bg, spread)
    # Left over: the two lines.
    lines = run.summary["counted_by_line"]["elastic"] + run.summary["counted_by_line"]["inelastic"]
    assert abs(ys.sum() - lines) < 5 * spread

    # The measured rates go to a list file, which a second converter uses
    # instead of a region: the same spectra, however many fills.
    for name in ("bg.txt", "bg.xml"):
        path = str(tmp_path / name)
        assert c.SaveTimeDependBackGroundListToFile(path)
        other, _ = converter(run)
        assert other.ReadTimeDependBackGroundListFromFile(path)
        assert other.PutUseTimeDependBackGroundList()
        np.testing.assert_allclose(np.array(other.PutTimeDependBackGroundRates()), rate, rtol=1e-8,
                                   atol=1e-6 if name.endswith(".xml") else 1e-12)
        read_all(other, run)
        for fill in range(2):
            m = C.ElementContainerMatrix()
            assert other.SetElementContainerMatrix(m)
            # "%f" in the XML list keeps six digits of the rate.
            tol = 1e-6 * 4000 if name.endswith(".xml") else 1e-6
            np.testing.assert_allclose(spectra(m)[2], ys, rtol=0, atol=tol, err_msg="%s fill %d" % (name, fill))

    text = (tmp_path / "bg.txt").read_text().splitlines()
    assert text[0] == "# RunNo = "
    assert text[1].startswith("# normFactor =") and text[1].endswith(",unit=kickers")
    assert text[2] == "# TOF range =5500-6500"
    assert text[3] == "# pixelId, background intensity [/micro-sec]"
    assert len(text) == 4 + cfg.n_pixels


def test_narrow_region_keeps_the_counts(env, capfd):
    run = env
    truth = run.load_truth()["counts"]
    # No bin of 40 us starts inside 5510-5530.
    c, _ = converter(run, region=(5510.0, 5530.0))
    read_all(c, run)
    ecm = C.ElementContainerMatrix()
    capfd.readouterr()
    assert c.SetElementContainerMatrix(ecm)
    out = [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]
    ys = spectra(ecm)[2]
    assert np.isfinite(ys).all()
    np.testing.assert_array_equal(ys, truth)
    warned = [l for l in out if "no bin starts in the background region" in l]
    assert 1 <= len(warned) <= 100
    assert any("not reported until the next fill" in l for l in out)


def test_script_mistakes_are_refused(env, tmp_path, capfd):
    run = env
    c = V.VelkarisEventDataConverterSimpleNodrik()
    assert c.SetHistParams("energy,10,100,1") is False
    assert c.SetHistParams("TOF,0,40000,100") is True
    bad = tmp_path / "x.dat"
    bad.write_bytes(b"\0" * 16)
    assert c.ReadEventData(0, str(bad)) is False
    assert c.ReadEventData(0, str(tmp_path / "none.edb")) is False
    assert c.ReadEventData(5, run.event_files[0]) is False
    out = capfd.readouterr().out
    assert "given file name has no extention edb." in out
    assert "File not found." in out
    assert "is not in the layout" in out
    # Lent members keep the converter alive.
    decoder = c._decoder
    del c
    assert decoder._EventSize == 8


def test_tube_positions_give_pixel_positions_and_angles(env):
    run = env
    cfg = run.config
    truth = run.load_truth()
    c = V.VelkarisEventDataConverterSimpleNodrik()
    psd, delta, offset = wiring_params(run)
    c.SetNumOfMod(cfg.n_modules)
    c.SetNumOfPixel(cfg.pixels_per_tube)
    for det, (a, b, cc, lld, hld) in psd.items():
        c.SetPsdParam(det, a, b, cc)
    c.SetPsdPH(cfg.lld, cfg.hld)
    c.SetPsdInfo(delta, offset)
    root = ET.parse(run.detector_path).getroot()
    for p in root.iter("position"):
        assert c.SetPsdPosition(int(p.get("detId")), [float(v) for v in p.text.split(",")])
    c.SetL1(cfg.l1_m * 1000.0)
    assert c.SetHistParams("tof,%f,%f,%f" % (cfg.tof_start_us, cfg.tof_end_us, cfg.tof_delta_us))
    assert c.PutPositionsFlag()
    read_all(c, run)
    ecm = C.ElementContainerMatrix()
    assert c.SetElementContainerMatrix(ecm)
    head = ecm.PutHeaderPointer()
    assert head.PutDouble("L1") == pytest.approx(cfg.l1_m * 1000.0)
    assert len(head.PutDoubleVector("TypicalPixelSize")) == 3
    positions, polar, counts = [], [], []
    for i in range(ecm.PutSize()):
        eca = ecm.PutPointer(i)
        for j in range(eca.PutSize()):
            h = eca.PutPointer(j).PutHeaderPointer()
            positions.append(h.PutDoubleVector("PixelPosition"))
            polar.append(h.PutDoubleVector("PixelPolarAngle")[0])
            assert h.PutDouble("PixelSolidAngle") > 0.0
            counts.append(eca.PutPointer(j).PutY())
    np.testing.assert_allclose(np.array(positions), truth["pixel_positions"], rtol=0, atol=1e-6)
    np.testing.assert_allclose(np.array(polar), truth["pixel_two_theta_deg"], rtol=0, atol=1e-6)
    np.testing.assert_array_equal(np.array(counts), truth["counts"])
