"""The readout event decoders (MWPC, RPMT, WLSF32) from Python: records given
as bytes, the lent editors and geometry, thread slots beyond two, the limit
on per-record lines, and a stream of records decoded against numpy."""
import numpy as np
import pytest

import KoltaVelkaris as V

HEAD = '<?xml version="1.0" encoding="utf-8"?>'

# DAQ 0 module 0: detector 0, X 0-7 x Y 80-87 (pixels 0-63);
# DAQ 0 module 2: detector 1, X 0-3 x Y 508-511 (pixels 64-79, TOF +12.5);
# DAQ 2 module 0: a readout gate.
WIRING = HEAD + (
    '<wiringInfo inst="RDT" version="1.5" update="20250101000000"><pixelInfo>'
    '<daq daqId="0">'
    '<module moduleNo="0" detType="RPMT" n="1"><detector i="0" detId="0" numAxis="2" numPixel="64">'
    '<axis i="0" size="8" label="x" start="0"/><axis i="1" size="8" label="y" start="80"/></detector></module>'
    '<module moduleNo="2" detType="RPMT" n="1"><detector i="0" detId="1" numAxis="2" numPixel="16">'
    '<axis i="0" size="4" label="x" start="0"/><axis i="1" size="4" label="y" start="508"/></detector></module>'
    '</daq>'
    '<daq daqId="2"><module moduleNo="0" detType="READOUTGATE"/></daq>'
    '</pixelInfo>'
    '<tofBinInfo><tofBin patternId="0" offsetBin="0">0-63</tofBin>'
    '<tofBin patternId="0" offsetBin="12.5">64-79</tofBin></tofBinInfo>'
    '<tofBinPatternList><tofBinPattern patternId="0" type="2">0,40000,10000</tofBinPattern></tofBinPatternList>'
    '</wiringInfo>')

DETECTOR = HEAD + (
    '<detectorInfo inst="RDT" version="1.5" update="20250101000000">'
    '<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>'
    '<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo>'
    '<positionInfo n="2">'
    '<position detId="0" i="0" numAxis="2">0,0,4000,800,0,0,0,800,0,400,400,100,100</position>'
    '<position detId="1" i="1" numAxis="2">0,1000,4000,400,0,0,0,400,0,200,200,100,100</position>'
    '</positionInfo><bankInfo n="1"><bank bankId="0" i="0" name="all">0-1</bank></bankInfo>'
    '</detectorInfo>')

READOUT_T0 = bytes([0xB7, 0, 0, 0, 2, 0, 0, 0])


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("readout")
    wiring = folder / "WiringInfo_RDT.xml"
    detector = folder / "DetectorInfo_RDT.xml"
    wiring.write_text(WIRING)
    detector.write_text(DETECTOR)
    return str(wiring), str(detector)


def make(cls, files, capfd):
    d = cls()
    assert d.SetParametersFromFiles(*files) == 0
    out = capfd.readouterr().out
    assert "SetParametersFromFilesBase finished successfully." in out
    assert "ERROR" not in out
    return d


def mwpc(tof, x, y):
    return bytes([0xB5, tof & 0xFF, (tof >> 8) & 0xFF, tof >> 16, (y & 0xF) << 4, y >> 4, x, 0])


def test_bound_under_their_names():
    for cls in (V.VelkarisReadoutMWPCEventDecoder, V.VelkarisReadoutRPMTEventDecoder,
                V.VelkarisReadoutWLSF32EventDecoder):
        d = cls()
        assert isinstance(d, V.VelkarisReadoutEvtDecTempReadout2d)
        assert isinstance(d, V.VelkarisNeutronEventDecoderBase)
        assert d._wirInfo is None and d._detInfo is None and d._wirDict is None
        assert d.PutNumOfThreadSlots() >= 2
    # The template leaves DecodeEventData to the detector classes.
    with pytest.raises(Exception, match="abstract"):
        V.VelkarisReadoutEvtDecTempReadout2d()


@pytest.mark.parametrize("cls, daq_records, expect", [
    # TOF 10000, Y 0x53, X 7 -> pixel 7 * 8 + 3.
    (V.VelkarisReadoutMWPCEventDecoder,
     [READOUT_T0, bytes([0xB5, 0x10, 0x27, 0x00, 0x3F, 0xA5, 0x07, 0x00])], (59.0, 10000.0)),
    # X 6 (bit 7 of byte 4, byte 5), Y 87 (bytes 6 and 7).
    (V.VelkarisReadoutRPMTEventDecoder,
     [READOUT_T0, bytes([0xB5, 0x01, 0x00, 0x00, 0x00, 0x03, 0xB8, 0x02])], (55.0, 1.0)),
    # Upper TOF bits 0xA from the T0: 0xA125; X 1, Y 82.
    (V.VelkarisReadoutWLSF32EventDecoder,
     [bytes([0x06, 0, 0, 0xA0]), bytes([0x50, 0x12, 1, 82])], (10.0, 41253.0)),
])
def test_decode_event_data_py_takes_bytes(files, capfd, cls, daq_records, expect):
    d = make(cls, files, capfd)
    t0, neutron = daq_records
    assert d.decodeEventDataPy(0, t0) == ()
    assert d.decodeEventDataPy(0, neutron) == expect
    # The tuple form gives the result code too; a str is never taken for bytes.
    assert d.DecodeEventData(0, 0, neutron) == (1, int(expect[0]), expect[1])
    with pytest.raises(TypeError):
        d.decodeEventDataPy(0, neutron.decode("latin-1"))
    assert capfd.readouterr().out == ""


def test_wlsf32_modes_and_veto(files, capfd):
    d = make(V.VelkarisReadoutWLSF32EventDecoder, files, capfd)
    d.decodeEventDataPy(0, bytes([0x06, 0, 0, 0]))
    record_of_mode = lambda mode: bytes([(mode << 2) | 0x10, 0, 0, 80])
    assert d.SetAnaModeReadout32(2)
    assert [len(d.decodeEventDataPy(0, record_of_mode(m))) for m in range(4)] == [0, 0, 2, 0]
    assert not d.SetAnaModeReadout32(4) and d.PutAnaModeReadout32() == 2
    assert d.SetAnaModeReadout32() and d.PutAnaModeReadout32() == -1
    assert d.decodeEventDataPy(0, bytes([0x01, 0, 0, 80])) == ()
    assert capfd.readouterr().out == "VelkarisReadoutWLSF32EventDecoder >> DecodeEventData >>> VETO signal \n"


def test_lent_editors_and_geometry(files, capfd):
    d = make(V.VelkarisReadoutRPMTEventDecoder, files, capfd)
    wiring = d._wirInfo
    del d  # the editor keeps its decoder alive
    assert isinstance(wiring, V.WiringInfoEditorReadout)
    assert [(g.DaqId, g.ModNo) for g in wiring.ReadoutGateStore] == [(2, 0)]
    assert wiring.MaxPixelId == 79

    d = make(V.VelkarisReadoutRPMTEventDecoder, files, capfd)
    assert isinstance(d._detInfo, V.DetectorInfoEditorReadout2d)
    assert d.PutMaxOfPixelId() == 79 and d.PutNumOfInnerPixels() == 80
    assert d.PutPixelIdList(True) == tuple(range(80))
    # Pixel (px, py) of detector 0 is px * 8 + py, at the centre of its square.
    positions = d._pixelPositionVect
    for px, py in [(0, 0), (1, 0), (0, 1), (7, 6)]:
        expect = (-400 + (px + 0.5) * 100, -400 + (py + 0.5) * 100, 4000.0)
        assert tuple(positions[px * 8 + py]) == expect
        assert d.PutPixelPosition(px * 8 + py) == expect
    angles = np.array(d._pixelSolidAngleVect)
    assert angles.shape == (80,) and np.all(angles > 0)
    # Symmetric pixels of a detector centred on the beam see the same angle.
    assert angles[1 * 8 + 2] == pytest.approx(angles[2 * 8 + 1])
    assert d.PutHistBin(0) == (0.0, 10000.0, 20000.0, 30000.0, 40000.0)
    assert d.PutTofBinType(70) == 2
    assert d.PutL1() == 18000.0
    # Detector 1 (module 2) adds its TOF offset.
    d.DecodeEventData(0, 2, READOUT_T0)
    rec = bytes([0xB5, 0xE8, 0x03, 0x00, 0x80, 0x01, 0xF8, 0x0F])  # X 3, Y 511
    assert d.DecodeEventData(0, 2, rec) == (1, 64 + 3 * 4 + 3, 1012.5)


def test_thread_slots_grow_beyond_two(files, capfd):
    d = make(V.VelkarisReadoutMWPCEventDecoder, files, capfd)
    slots = d.PutNumOfThreadSlots()
    assert d.DecodeEventData(0, 0, READOUT_T0, [0.0] * 3, slots) == (0, 0, 0.0)
    d.SetNumOfThreadSlots(slots + 2)
    assert d.DecodeEventData(0, 0, READOUT_T0, [0.0] * 3, slots + 1) == (2, 0, 0.0)
    assert d.DecodeEventData(0, 0, mwpc(7, 2, 85), [0.0] * 3, slots + 1) == (1, 21, 7.0)
    # Another slot has seen no T0.
    assert d.DecodeEventData(0, 0, mwpc(7, 2, 85), [0.0] * 3, 0)[0] == 0
    assert "_prevT0Event[_EventSize*ThNum+0]!=0x00" in capfd.readouterr().out


def test_per_record_lines_are_limited(files, capfd):
    d = make(V.VelkarisReadoutMWPCEventDecoder, files, capfd)
    for _ in range(150):
        assert d.decodeEventDataPy(0, bytes([0x42] + [0] * 7)) == ()
    out = capfd.readouterr().out
    assert out.count("[solveni 160208] this is unknown event\n") == 100
    assert d.PutNumOfRecordLines(V.VelkarisReadoutEvtDecTempReadout2d.LINE_UNKNOWN_EVENT) == 150
    d.ReportLeftOutWarnings()
    assert capfd.readouterr().out == (
        'VelkarisReadoutMWPCEventDecoder >> DecodeEventData >> 50 more lines '
        '"[solveni 160208] this is unknown event" left out\n')


def test_a_stream_of_records_against_numpy(files, capfd):
    """Records made with numpy, decoded one by one, counted per pixel and
    compared with numpy's own decoding of the same bytes."""
    d = make(V.VelkarisReadoutMWPCEventDecoder, files, capfd)
    rng = np.random.default_rng(18)
    n = 2000
    x = rng.integers(0, 9, n)        # 8 is outside detector 0
    y = rng.integers(79, 89, n)      # so are 79 and 88
    tof = rng.integers(0, 1 << 24, n)
    rec = np.zeros((n, 8), dtype=np.uint8)
    rec[:, 0] = 0xB5
    rec[:, 1], rec[:, 2], rec[:, 3] = tof & 0xFF, (tof >> 8) & 0xFF, tof >> 16
    rec[:, 4], rec[:, 5], rec[:, 6] = (y & 0xF) << 4, y >> 4, x
    stream = READOUT_T0 + rec.tobytes()

    counts = np.zeros(64, dtype=int)
    tofs = []
    for k in range(0, len(stream), 8):
        out = d.decodeEventDataPy(0, stream[k:k + 8])
        if out:
            counts[int(out[0])] += 1
            tofs.append(out[1])

    raw = np.frombuffer(stream[8:], dtype=np.uint8).reshape(-1, 8).astype(np.int64)
    rx = raw[:, 6]
    ry = ((raw[:, 5] & 0x0F) << 4) + (raw[:, 4] >> 4)
    rt = raw[:, 1] + raw[:, 2] * 256 + raw[:, 3] * 65536
    inside = (rx < 8) & (ry >= 80) & (ry < 88)
    assert np.array_equal(counts, np.bincount(rx[inside] * 8 + ry[inside] - 80, minlength=64))
    assert np.array_equal(np.array(tofs), rt[inside].astype(float))
    assert 0 < inside.sum() < n
    assert capfd.readouterr().out == ""
