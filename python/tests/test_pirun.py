"""The one-dimensional readout detector from Python: a run of tube modules
behind a readout gate, written byte by byte, converted into a matrix that
must hold what numpy counts from the same bytes; the decoder record by
record; the efficiency list and its correction."""
import numpy as np
import pytest

import KoltaCore as K
import KoltaPirun as P
import KoltaVelkaris as V
import runtree

HEAD = '<?xml version="1.0" encoding="utf-8"?>'
RUN = 4321
# (DAQ, module): tubes as (detector id, head pixel id, pixels)
TUBES = {(0, 0): [(0, 0, 64), (1, 64, 64)], (1, 0): [(2, 128, 64), (3, 192, 64)]}
NPIX = 256


def wiring(tubes=TUBES, extra=""):
    boards = {}
    for (daq, mod), ts in sorted(tubes.items()):
        dets = "".join('<detector i="%d" detId="%d" numAxis="1" numPixel="%d" headPixelId="%d"/>' % (i, d, n, h)
                       for i, (d, h, n) in enumerate(ts))
        boards.setdefault(daq, "")
        boards[daq] += '<module moduleNo="%d" detType="PSD" n="%d">%s</module>' % (mod, len(ts), dets)
    boards.setdefault(2, "")
    boards[2] += '<module moduleNo="0" detType="READOUTGATE"/>'
    daqs = "".join('<daq daqId="%d">%s</daq>' % (d, m) for d, m in sorted(boards.items()))
    return HEAD + ('<wiringInfo inst="XUR" version="1.5" update="20250101000000"><pixelInfo>%s</pixelInfo>'
                   '<tofBinInfo><tofBin patternId="0" offsetBin="0">0-%d</tofBin></tofBinInfo>'
                   '<tofBinPatternList><tofBinPattern patternId="0" type="2">0,40000,10000</tofBinPattern>'
                   '</tofBinPatternList>%s</wiringInfo>' % (daqs, NPIX - 1, extra))


def detector(params):
    eff = "".join('<param i="%d" pixId="%d">%r</param>' % (i, p, f) for i, (p, f) in enumerate(params))
    return HEAD + ('<detectorInfo inst="XUR" version="1.5" update="20250101000000">'
                   '<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>'
                   '<TypicalL2>2000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo>'
                   '<efficiency>%s</efficiency></detectorInfo>' % eff)


def t0(pid):
    return bytes([0xB7, 0, 0, 0, (pid << 1) & 0xFF, (pid >> 7) & 0xFF, (pid >> 15) & 0xFF, (pid >> 23) & 0xFF])


def clock(usec):
    return bytes([0xB9]) + (536457600 + usec // 1000000).to_bytes(4, "little") + (usec % 1000000).to_bytes(3, "little")


def neutron(tof, tube, pixel, junk=0):
    return bytes([0xB5]) + int(tof).to_bytes(3, "little") + bytes([junk, tube, pixel, junk])


REC = np.dtype([("h", "u1"), ("tof", "u1", 3), ("b4", "u1"), ("tube", "u1"), ("pix", "u1"), ("b7", "u1")])


def numpy_counts(buf, tubes):
    """What the module's records must give: neutrons after a T0, on a tube of
    the module and a pixel within it, binned by 10 ms up to 40 ms."""
    r = np.frombuffer(buf, dtype=REC)
    seen = np.cumsum(r["h"] == 0xB7) > 0
    tof = r["tof"][:, 0].astype(np.int64) + 256 * r["tof"][:, 1] + 65536 * r["tof"][:, 2]
    heads = np.array([h for _, h, _ in tubes] + [-1] * (256 - len(tubes)))
    sizes = np.array([n for _, _, n in tubes] + [0] * (256 - len(tubes)))
    ok = (r["h"] == 0xB5) & seen & (r["pix"] < sizes[r["tube"]]) & (tof < 40000)
    pix = heads[r["tube"][ok]] + r["pix"][ok]
    return np.bincount(pix * 4 + tof[ok] // 10000, minlength=NPIX * 4).reshape(NPIX, 4).astype(float)


@pytest.fixture
def tree(tmp_path, monkeypatch):
    yield from runtree.xur_tree(tmp_path, monkeypatch)


def write_run(root, seed, params=((5, 0.5),)):
    """Gate and modules see pulses 500-539; every module frame has a few
    neutrons, some beyond a tube, on a tube the module lacks, or past the
    bins, and some junk records before the first T0."""
    rng = np.random.RandomState(seed)
    folder = root / "data" / "XUR" / ("XUR%06d_20250101" % RUN)
    folder.mkdir(parents=True)
    gate = b"".join(t0(pid) + clock(40000 * (pid - 500)) for pid in range(500, 540))
    (folder / ("XUR%06d_02_000_000.edb" % RUN)).write_bytes(gate)
    expected = np.zeros((NPIX, 4))
    for (daq, mod), tubes in TUBES.items():
        buf = bytearray(neutron(100, 0, 0) * 3)
        for pid in range(500, 540):
            buf += t0(pid) + clock(40000 * (pid - 500))
            for _ in range(int(rng.randint(0, 12))):
                buf += neutron(rng.randint(0, 45000), rng.randint(0, 3), rng.randint(0, 70), rng.randint(0, 256))
        expected += numpy_counts(bytes(buf), tubes)
        (folder / ("XUR%06d_%02d_%03d_000.edb" % (RUN, daq, mod))).write_bytes(bytes(buf))
    w, d = root / "wiring.xml", root / "detector.xml"
    w.write_text(wiring())
    d.write_text(detector(params))
    return str(w), str(d), expected


def by_pixel(mat, key="y"):
    out = np.zeros((NPIX, 4))
    for a in range(mat.PutSize()):
        for c in range(mat(a).PutSize()):
            ec = mat(a, c)
            out[ec.PutHeaderPointer().PutInt4("PIXELID")] = ec.PutY() if key == "y" else ec.PutE()
    return out


def test_run_behind_a_gate_gives_numpys_counts(tree):
    w, d, expected = write_run(tree, seed=7)
    assert expected.sum() > 150
    conv = P.PirunEventDataConverterReadout1d()
    assert conv.LoadParamFiles(w, d) is True
    conv.SetHistAllocation(2)
    assert conv.LoadEventDataFiles(RUN, str(tree / "data")) == 0
    mat = K.ElementContainerMatrix()
    assert conv.SetElementContainerMatrix(mat, 1) == 0
    np.testing.assert_array_equal(by_pixel(mat), expected)
    np.testing.assert_array_equal(by_pixel(mat, "e"), np.sqrt(expected))
    head = mat.PutHeaderPointer()
    assert head.PutString("RUNNUMBER") == str(RUN)
    assert head.PutString("INSTRUMENT") == "XUR"
    assert list(head.PutStringVector("DATAPROCESSED")) == ["E2H", "EVENTS TO TOF"]
    assert head.PutDouble("L1") == 18000.0
    assert [mat(a).PutHeaderPointer().PutInt4("DETID") for a in range(4)] == [0, 1, 2, 3]
    assert mat(2, 5).PutHeaderPointer().PutString("Label") == "Run%d(2,5)" % RUN
    assert mat(3, 0).PutHeaderPointer().PutDouble("TotalCounts") == expected[192].sum()
    # The cases decoder is the reduction module's class.
    assert isinstance(conv.PutCaseDecoder(), P.PirunEventCasesDecoderTrig)
    assert isinstance(conv.PutEventDecoder(), P.VelkarisReadoutEvtDecTempPirun)


def test_banks_given_by_script_and_efficiency_correction(tree):
    w, d, expected = write_run(tree, seed=11, params=[(130, 0.5), (0, 2.0), (255, 0.25)])
    conv = P.PirunEventDataConverterReadout1d()
    assert conv.LoadParamFiles(w, d)
    conv.SetHistAllocation(1)
    det = conv.PutEventDecoder()._detInfo
    assert det.SetBankInfo(0, "low", "0-1") and det.SetBankInfo(1, "high", "2-3")
    mat = K.ElementContainerMatrix()
    assert conv.SetElementContainerMatrix(mat, [RUN], str(tree / "data")) == 0  # the list form
    head = mat.PutHeaderPointer()
    assert list(head.PutInt4Vector("BANKIDLIST")) == [0, 1]
    assert list(head.PutStringVector("BANKNAMELIST")) == ["low", "high"]
    assert [mat(a).PutHeaderPointer().PutInt4("INDEXINBANK") for a in range(4)] == [0, 1, 0, 1]

    factors = np.ones(NPIX)
    factors[[130, 0, 255]] = [0.5, 2.0, 0.25]
    corr = P.EfficiencyCorrectionVosker()
    assert isinstance(corr, P.EffCorrVosker)
    corr.SetTarget(mat)
    del mat  # the correction keeps its target
    assert corr.Execute(d) is True
    np.testing.assert_allclose(by_pixel(corr.Put()), expected * factors[:, None], rtol=0, atol=1e-12)
    np.testing.assert_allclose(by_pixel(corr.Put(), "e"), np.sqrt(expected) * factors[:, None], rtol=0,
                               atol=1e-12)


def test_decoder_record_by_record(tree):
    w, d, _ = write_run(tree, seed=1)
    dec = P.PirunReadout1dEventDecoder()
    dec.DecodeEventData(0, 0, t0(1))
    assert dec.DecodeEventData(0, 0, neutron(5, 0, 0))[0] == 0           # no wiring yet
    dec.ClearPrevT0Event(1)
    assert dec.SetParametersFromFiles(w, d) == 0
    assert dec.DecodeEventData(0, 0, neutron(5, 0, 0))[0] == 0           # no T0 yet
    assert dec.DecodeEventData(0, 0, t0(3))[0] == 2
    assert dec.DecodeEventData(0, 0, neutron(10000, 1, 5)) == (1, 69, 10000.0)
    assert dec.DecodeEventData(1, 0, neutron(7, 1, 63)) == (1, 255, 7.0)
    assert dec.DecodeEventData(1, 0, neutron(7, 2, 0))[0] == 0           # no third tube
    assert dec.DecodeEventData(0, 0, clock(1))[0] == 3
    # A record cut short is no event, whatever its first byte (padded with
    # zeros, 0xB5 read as a neutron at pixel 0).
    for n in (1, 3, 5, 7):
        for rec in (neutron(5, 0, 0), neutron(10000, 1, 5), t0(4), clock(1)):
            assert dec.DecodeEventData(0, 0, rec[:n]) == (0, 0, 0.0), (n, rec)
    # Another thread slot has seen no T0.
    assert dec.DecodeEventData(0, 0, neutron(7, 0, 0), [0.0, 0.0, 0.0], 0)[0] == 0
    # The detector information is lent and keeps the decoder alive.
    info = dec._detInfo
    del dec
    assert info._Status is True
    assert list(info.efficiencyParam)[5] == 0.5


def test_double_frame_offsets_from_python(tree):
    w, d, _ = write_run(tree, seed=2)
    (tree / "wiring.xml").write_text(wiring(extra='<frameInfo frameNo="2" boundary="5000" type="tof"/>'))
    dec = P.PirunReadout1dEventDecoder()
    assert dec.SetParametersFromFiles(w, d) == 0
    dec.DecodeEventData(0, 0, t0(1))
    assert dec.DecodeEventData(0, 0, neutron(3000, 0, 4), [0.0, 40000.0, 80000.0]) == (1, 4, 43000.0)
    assert dec.DecodeEventData(0, 0, neutron(6000, 0, 4), [0.0, 40000.0, 80000.0]) == (1, 4, 6000.0)
    assert dec.DecodeEventData(0, 0, neutron(3000, 0, 4), [0.0, -1.0, 80000.0])[0] == 0xFFFFFFFF
    assert dec.DecodeEventData(0, 0, neutron(3000, 0, 4), [0.0])[0] == 0xFFFFFFFF


def test_editor_list_is_a_view_and_replaceable(tree):
    path = tree / "d.xml"
    path.write_text(detector([(3, 0.75), (1, 1.5)]))
    ed = P.PirunDetectorInfoEditorReadout(str(path), True)
    assert ed._Status is True
    view = ed.efficiencyParam
    assert list(view) == [1.0, 1.5, 1.0, 0.75]
    ed.efficiencyParam = K.VecDouble([0.5, 0.25])
    assert list(ed.efficiencyParam) == [0.5, 0.25]
    del ed
    assert list(view) == [0.5, 0.25]
    plain = P.PirunDetectorInfoEditorReadout(str(path), False)
    assert plain._Status is True and list(plain.efficiencyParam) == []
    plain.Clear()
    plain.Clear(0)
    plain.ClearReader()
    assert P.PirunDetectorInfoEditorReadout()._Status is False
    assert P.PirunDetectorInfoEditorReadout(str(tree / "missing.xml"), True)._Status is False
