"""The Nodrik event decoder from Python: its bound forms, and a whole tiny
synthetic run decoded record by record (no converter) against the truth."""
import glob
import os

import numpy as np
import pytest

import KoltaVelkaris as V
import synthrun


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    return synthrun.generate(str(tmp_path_factory.mktemp("nodrik")), "tiny", seed=5)


@pytest.fixture
def decoder(run, capfd):
    d = V.VelkarisNodrikEventDecoderBase()
    assert d.SetParametersFromFiles(run.wiring_path, run.detector_path) == 0
    out = capfd.readouterr().out
    assert "SetParametersFromFilesBase finished successfully." in out
    assert "ERROR" not in out
    return d


def instrument(cfg):
    """The generator's instrument, made again from the same seed."""
    return synthrun.Instrument(cfg, np.random.default_rng(np.random.SeedSequence([cfg.seed, 0])))


def module_words(run, key):
    files = sorted(glob.glob(os.path.join(run.run_folder, "%s_%s_*.edb" % (run.config.run_name, key))))
    return np.concatenate([np.fromfile(f, dtype=">u8") for f in files])


def test_bound_under_its_names():
    d = V.VelkarisNodrikEventDecoderBase()
    assert isinstance(d, V.VelkarisNeutronEventDecoderBase)
    assert d._MessageTagNodrik == "VelkarisNodrikEventDecoderBase >> "
    assert d.PutNumOfThreadSlots() >= 2
    t0 = bytes([0x5B, 0, 0, 0, 0, 0, 0, 1])
    assert d.DecodeEventData(0, 0, t0) == (2, 0, 0.0)
    assert d.decodeEventDataPy(0, t0) == ()
    for f in (lambda: d.decodeEventDataPy(0, "\x5b\x00\x00\x00\x00\x00\x00\x01"),
              lambda: d.DecodeEventData(0, 0, "\x5b" * 8),
              lambda: d.PutDetIdPixNoFromEvent(0, 0, "\x5a" * 8)):
        with pytest.raises(TypeError):
            f()


def test_failed_set_up_answers_neutrally(run, tmp_path, capfd):
    d = V.VelkarisNodrikEventDecoderBase()
    assert d.SetParametersFromFiles(str(tmp_path / "missing.xml"), run.detector_path) == -1
    assert d._wirInfo is None and d._detInfo is None and d._wirDict is None
    assert d.PutXLabel(2) == ("None", "None")
    assert d.PutXaxis() == ()
    out = capfd.readouterr().out
    assert "ERROR : VelkarisNodrikEventDecoderBase >> SetParametersFromFilesBase fails. " in out
    assert "ERROR : VelkarisNodrikEventDecoderBase >> PutXLabel > have not executed SetParametersFromFiles() yet." in out
    assert "ERROR : VelkarisNodrikEventDecoderBase >> PutXaxis > have not executed SetParametersFromFiles() yet." in out


def test_every_record_of_the_run_decodes_to_the_truth(run, decoder, capfd):
    cfg, truth = run.config, run.load_truth()
    inst = instrument(cfg)
    npx, edges = cfg.pixels_per_tube, truth["bin_edges"]
    counts = np.zeros_like(truth["counts"], dtype=np.int64)
    decoded = dropped = 0
    for key in run.summary["modules"]:
        daq, mod = (int(v) for v in key.split("_"))
        words = module_words(run, key)
        head = (words >> np.uint64(56)).astype(np.int64)
        ticks = ((words >> np.uint64(32)) & np.uint64(0xFFFFFF)).astype(np.int64)
        slot = ((words >> np.uint64(24)) & np.uint64(7)).astype(np.int64)
        left = ((words >> np.uint64(12)) & np.uint64(0xFFF)).astype(np.int64)
        right = (words & np.uint64(0xFFF)).astype(np.int64)
        tube = inst.module_tubes(inst.module_index(daq, mod))[slot]
        total = left + right
        in_window = (total >= cfg.lld) & (total <= cfg.hld)
        index = synthrun.decoded_pixel(inst, tube, left, right)
        first_t0 = int(np.flatnonzero(head == synthrun.T0)[0])

        decoder.ClearPrevT0Event(1)
        raw = words.astype(">u8").tobytes()
        pixels, tofs = [], []
        for i in range(len(words)):
            r, pixel, tof = decoder.DecodeEventData(daq, mod, raw[8 * i:8 * i + 8])
            h = head[i]
            if h == synthrun.T0:
                assert r == 2, (key, i)
            elif h == synthrun.CLOCK:
                assert r == 3, (key, i)
            elif i < first_t0 or not in_window[i]:
                assert r == 0, (key, i)
                dropped += 1
            else:
                # The tube of its slot, the position the charge division gives,
                # the clock ticks plus the tube's offset.
                assert r == 1, (key, i)
                assert pixel == tube[i] * npx + index[i], (key, i)
                assert tof == pytest.approx(synthrun.CLOCK_TICK_US * ticks[i] + cfg.tof_offset_us, abs=1e-9)
                pixels.append(pixel)
                tofs.append(tof)
        decoded += len(pixels)
        b = np.searchsorted(edges, np.array(tofs), side="right") - 1
        keep = (b >= 0) & (b < len(edges) - 1)
        np.add.at(counts, (np.array(pixels)[keep], b[keep]), 1)

    s = run.summary
    assert decoded == s["events_counted"] + s["events_out_of_tof_range"]
    assert dropped == s["events_below_lld"] + s["events_above_hld"] + s["events_before_first_t0"]
    assert counts.sum() == s["events_counted"] > 0
    np.testing.assert_array_equal(counts, truth["counts"])
    assert "Warning" not in capfd.readouterr().out


def test_pixel_tables_bins_and_geometry_of_the_run(run, decoder, capfd):
    cfg, truth = run.config, run.load_truth()
    n = cfg.n_pixels
    assert decoder._instCode == "SYN"
    assert decoder.PutNumOfInnerPixels() == n
    assert decoder.PutMaxOfPixelId() == n - 1
    assert list(decoder.PutPixelIdList(True)) == list(truth["pixel_ids"])
    for p in range(n):
        assert decoder.ConvertPixelIdToInnerId(p) == p
        assert decoder.ConvertPixelIdToDetId(p) == truth["det_ids"][p]
        assert decoder.PutTofBinType(p) == 2
        assert list(decoder.PutHistBin(p)) == list(truth["bin_edges"])
        assert decoder.PutTimeDependBackGroundInfo(p) is None
    np.testing.assert_allclose([decoder.PutPixelPosition(p) for p in range(n)], truth["pixel_positions"], atol=1e-6)
    positions = decoder._pixelPositionVect
    assert len(positions) == n and all(len(v) >= 3 for v in positions)
    angles = np.array(decoder._pixelSolidAngleVect)
    assert angles.shape == (n,) and np.all(angles > 0)
    assert decoder.PutXaxis() != ()
    assert decoder.PutXLabel(2) == tuple(decoder._wirDict.PutXLabel(2))
    assert decoder.isValidConvType(2) is True
    assert decoder.PutL1() == cfg.l1_m * 1000.0
    assert decoder.PutTypicalL2() == cfg.l2_m * 1000.0
    assert decoder.PutTypicalPixelSize() == (cfg.tube_length_mm / cfg.pixels_per_tube, cfg.tube_width_mm,
                                             cfg.tube_width_mm)
    # No mask patterns in the run's wiring: errors come back as given.
    assert decoder.SetMaskOnError(0, list(truth["bin_edges"][:3]), [1.0, 0.0]) == (1.0, 0.0)
    assert "ERROR" not in capfd.readouterr().out


def test_record_forms_of_the_script_interface(run, decoder, capfd):
    cfg = run.config
    inst = instrument(cfg)
    tube = 9                                   # DAQ 0, module 1, slot 1
    daq, mod, slot = run.tube_location(tube)
    left, right = synthrun.charge_division(inst, np.array([tube]), np.array([5]), 2000)
    word = synthrun.neutron_words(np.array([280000]), np.array([slot]), left, right)
    record = word.astype(">u8").tobytes()
    t0 = synthrun.t0_words(np.array([1]), mod).astype(">u8").tobytes()

    decoder.ClearPrevT0Event(1)
    assert decoder.PutDetIdPixNoFromEvent(daq, mod, record) == (False, 0, 0)
    assert decoder.DecodeEventData(daq, mod, t0) == (2, 0, 0.0)
    assert decoder.PutDetIdPixNoFromEvent(daq, 0, record) == (True, tube, 5)
    assert decoder.DecodeEventData(daq, mod, record) == (1, tube * cfg.pixels_per_tube + 5, 7000.0)
    # decodeEventDataPy gives module 0: the T0 of module 1 is reported, and
    # the record is read as one of slot 1 of module 0 (tube 1).
    other = 1 * cfg.pixels_per_tube + int(synthrun.decoded_pixel(inst, np.array([1]), left, right)[0])
    assert decoder.decodeEventDataPy(daq, t0) == ()
    assert decoder.decodeEventDataPy(daq, record) == (other, 7000.0)
    assert "T0 Event is broken becase module No 1 in T0Event is not same as given moduleNo 0" in capfd.readouterr().out
    decoder.SetSimpleMode(True)
    assert decoder.decodeEventDataPy(daq, record) == (other, 7000.0)
    assert capfd.readouterr().out == ""
    # Tables that do not reach the record's board are malformed: an exception.
    decoder.DecodeEventData(50, 0, t0)
    with pytest.raises(RuntimeError):
        decoder.DecodeEventData(50, 0, record)


def test_lent_members_keep_the_decoder(run):
    d = V.VelkarisNodrikEventDecoderBase()
    assert d.SetParametersFromFiles(run.wiring_path, run.detector_path) == 0
    wiring, dictionary = d._wirInfo, d._wirDict
    del d
    assert wiring.InstCode == "SYN"
    assert dictionary.PutL1() == run.config.l1_m * 1000.0
