"""Runs of readout detectors (MWPC, RPMT, WLSF32) converted from Python the
way a scientist does it: a run written byte by byte, with a readout gate
whose pulse ids are offset from the detector modules', loaded and filled into
an ElementContainerMatrix that must hold exactly the counts written, pixel by
pixel and bin by bin."""
import os

import numpy as np
import pytest

import KoltaCore as K
import KoltaVelkaris as V
import runtree

HEAD = '<?xml version="1.0" encoding="utf-8"?>'
RUN = 1234
BIN = 10000  # us; four bins from 0 to 40000 us

# Detector 0: DAQ 0 module 0, X 0-3 x Y 0-2 (pixels 0-11);
# detector 1: DAQ 0 module 1, X 10-11 x Y 20-21 (pixels 12-15);
# the readout gate: DAQ 2 module 0.
DETS = [(0, 0, 0, 0, 4, 0, 3, 0), (0, 1, 1, 10, 2, 20, 2, 12)]


def wiring(gate=True):
    mods = ""
    for daq, mod, det, xs, xn, ys, yn, head in DETS:
        mods += ('<module moduleNo="%d" detType="MWPC" n="1"><detector i="0" detId="%d" numAxis="2" '
                 'numPixel="%d" headPixelId="%d"><axis i="0" size="%d" label="x" start="%d"/>'
                 '<axis i="1" size="%d" label="y" start="%d"/></detector></module>'
                 % (mod, det, xn * yn, head, xn, xs, yn, ys))
    gates = '<daq daqId="2"><module moduleNo="0" detType="READOUTGATE"/></daq>' if gate else ""
    return HEAD + ('<wiringInfo inst="XUR" version="1.5" update="20250101000000"><pixelInfo>'
                   '<daq daqId="0">%s</daq>%s</pixelInfo>'
                   '<tofBinInfo><tofBin patternId="0" offsetBin="0">0-15</tofBin></tofBinInfo>'
                   '<tofBinPatternList><tofBinPattern patternId="0" type="2">0,40000,10000</tofBinPattern>'
                   '</tofBinPatternList></wiringInfo>' % (mods, gates))


DETECTOR = HEAD + (
    '<detectorInfo inst="XUR" version="1.5" update="20250101000000">'
    '<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>'
    '<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo><positionInfo n="2">'
    '<position detId="0" i="0" numAxis="2">0,0,4000,400,0,0,0,300,0,200,150,100,100</position>'
    '<position detId="1" i="1" numAxis="2">1000,0,4000,200,0,0,0,200,0,100,100,100,100</position>'
    '</positionInfo><bankInfo n="1"><bank bankId="0" i="0" name="all">0-1</bank></bankInfo></detectorInfo>')


# ---- records, least significant byte first ----
def readout_t0(pid):
    return bytes([0xB7, 0, 0, 0, (pid << 1) & 0xFF, (pid >> 7) & 0xFF, (pid >> 15) & 0xFF, (pid >> 23) & 0xFF])


def readout_clock(sec, usec):
    return bytes([0xB9]) + sec.to_bytes(4, "little") + usec.to_bytes(3, "little")


def mwpc(tof, x, y):
    return bytes([0xB5]) + tof.to_bytes(3, "little") + bytes([(y & 0xF) << 4, y >> 4, x, 0])


def rpmt(tof, x, y):
    return bytes([0xB5]) + tof.to_bytes(3, "little") + bytes([(x & 1) << 7, x >> 1, (y & 0x1F) << 3, y >> 5])


def wlsf_t0(pid, tof_high):
    return bytes([((pid & 0x3F) << 2) | 2, (pid >> 6) & 0xFF, (pid >> 14) & 0xFF,
                  ((tof_high & 0xF) << 4) | ((pid >> 22) & 0xF)])


def wlsf(tof_low, x, y):
    return bytes([(tof_low & 0xF) << 4, (tof_low >> 4) & 0xFF, x, y])


class Module:
    """A detector module's records with the counts they must give."""

    def __init__(self, family, det, rng):
        self.family, self.det, self.rng = family, det, rng
        self.data = bytearray()
        self.clock = 0
        _, _, _, self.xs, self.xn, self.ys, self.yn, self.head = DETS[det]

    def frame(self, pid, counted, counts):
        rng = self.rng
        if self.family == "WLSF32":
            high = int(rng.randint(0, 12))
            self.data += wlsf_t0(pid, high)
        else:
            self.data += readout_t0(pid) + readout_clock(536457600 + self.clock // 1000000, self.clock % 1000000)
            self.clock += 40000
        for _ in range(int(rng.randint(0, 7))):
            # Some positions off the detector, some TOFs past the last bin.
            dx, dy = int(rng.randint(0, self.xn + 1)), int(rng.randint(0, self.yn))
            x, y = self.xs + dx, self.ys + dy
            if self.family == "WLSF32":
                low = int(rng.randint(0, 4096))
                tof = (high << 12) + low
                self.data += wlsf(low, x, y)
            else:
                tof = int(rng.randint(0, 45000))
                self.data += (mwpc if self.family == "MWPC" else rpmt)(tof, x, y)
            if counted and dx < self.xn and tof < 4 * BIN:
                counts[self.head + dx * self.yn + dy, tof // BIN] += 1


CONVERTERS = {"MWPC": V.VelkarisEventDataConverterMWPC, "RPMT": V.VelkarisEventDataConverterRPMT,
              "WLSF32": V.VelkarisEventDataConverterWLSF32}


@pytest.fixture
def tree(tmp_path, monkeypatch):
    yield from runtree.xur_tree(tmp_path, monkeypatch)


def write_run(root, family, seed, gate=True):
    """Gate pulses 500-539 without 520; detector 0 pulses 497-545 without 510;
    detector 1 pulses 503-545. Every T0 index closes with one pulse id past
    its last T0, so the gate's 540 ends module 0's frames at 539; module 1 is
    merged against module 0's frames (500-540) and counts 503-539. A gate
    pulse the module lacks (510) repeats the previous frame start, a module
    pulse the gate lacks (520) keeps its own frame: no event is lost.
    Without the gate, module 0 is the reference and both count every frame."""
    rng = np.random.RandomState(seed)
    folder = root / "data" / "XUR" / ("XUR%06d_20250101" % RUN)
    folder.mkdir(parents=True)
    counts = np.zeros((16, 4))
    if gate:
        g = Module("MWPC", 0, rng)
        for pid in range(500, 540):
            if pid != 520:
                g.data += readout_t0(pid) + readout_clock(536457600, 40000 * (pid - 500))
        (folder / ("XUR%06d_02_000_000.edb" % RUN)).write_bytes(bytes(g.data))
    m0, m1 = Module(family, 0, rng), Module(family, 1, rng)
    for pid in range(497, 546):
        if pid != 510:
            m0.frame(pid, 500 <= pid <= 539 if gate else True, counts)
    for pid in range(503, 546):
        m1.frame(pid, pid <= 539 if gate else True, counts)
    size = 4 if family == "WLSF32" else 8
    for mod, m in ((0, m0), (1, m1)):
        # Two files per module, cut at a record inside a frame.
        cut = (len(m.data) // size // 2) * size
        for seq, part in enumerate((m.data[:cut], m.data[cut:])):
            (folder / ("XUR%06d_00_%03d_%03d.edb" % (RUN, mod, seq))).write_bytes(bytes(part))
    wpath, dpath = root / "wiring.xml", root / "detector.xml"
    wpath.write_text(wiring(gate))
    dpath.write_text(DETECTOR)
    return str(wpath), str(dpath), counts


def matrix_counts(mat):
    """Counts and errors of the matrix by pixel id, with the layout checks."""
    counts, errors = np.zeros((16, 4)), np.zeros((16, 4))
    assert mat.PutSize() == 6
    for i in range(mat.PutSize()):
        arr = mat(i)
        for j in range(arr.PutSize()):
            ec = mat(i, j)
            pid = ec.PutHeaderPointer().PutInt4("PIXELID")
            counts[pid] = ec.PutY()
            errors[pid] = ec.PutE()
            assert list(ec.PutX()) == [0.0, 10000.0, 20000.0, 30000.0, 40000.0]
    return counts, errors


@pytest.mark.parametrize("family", ["MWPC", "RPMT", "WLSF32"])
def test_run_with_offset_gate_gives_exact_counts(tree, family):
    w, d, expected = write_run(tree, family, seed=len(family))
    assert expected.sum() > 100
    conv = CONVERTERS[family]()
    assert conv.LoadParamFiles(w, d) is True
    conv.SetHistAllocation(2)
    mat = K.ElementContainerMatrix()
    # The list form, searching the data root of the environment.
    assert conv.SetElementContainerMatrix(mat, [RUN], str(tree / "data")) == 0
    counts, errors = matrix_counts(mat)
    np.testing.assert_array_equal(counts, expected)
    np.testing.assert_array_equal(errors, np.sqrt(expected))
    head = mat.PutHeaderPointer()
    assert head.PutString("RUNNUMBER") == str(RUN)
    assert list(head.PutStringVector("DATAPROCESSED")) == ["E2H", "EVENTS TO TOF"]
    # The tables after the last module: frames 503 .. 539 and the closing 540.
    assert list(conv._Readout_PulseIdTable) == list(range(503, 541))
    assert list(conv._ReadoutGate_PulseId) == list(range(503, 541))
    assert len(conv._Readout_T0Table) == len(conv._ReadoutGate_Clocks_diff) == 38
    # The gate's index was made beside its event files by the gate's tools.
    assert os.path.exists(str(tree / "data" / "XUR" / ("XUR%06d_20250101" % RUN) /
                              ("XUR%06d_02_000_000.t0b" % RUN)))
    assert conv._TTR.PutPulseId()[0] == 500


def test_single_run_form_and_second_case_fill_of_one_load(tree):
    w, d, expected = write_run(tree, "RPMT", seed=3)
    conv = V.VelkarisEventDataConverterRPMT()
    assert conv.LoadParamFiles(w, d)
    conv.SetHistAllocation(1)
    assert conv.LoadEventDataFiles(RUN, str(tree / "data")) == 0
    for _ in range(2):
        mat = K.ElementContainerMatrix()
        assert conv.SetElementContainerMatrix(mat, 1) == 0
        np.testing.assert_array_equal(matrix_counts(mat)[0], expected)
    # Pixels by hand: the histogram of pixel 5 (x 1, y 2 of detector 0).
    np.testing.assert_array_equal(conv.PutHist(5, 1), expected[5])


def test_without_gate_every_module_is_read(tree):
    w, d, expected = write_run(tree, "MWPC", seed=5, gate=False)
    conv = V.VelkarisEventDataConverterMWPC()
    assert conv.LoadParamFiles(w, d)
    conv.SetHistAllocation(2)
    assert conv.LoadEventDataFiles([RUN], str(tree / "data")) == 0
    assert len(conv._ReadoutGate_Clocks) == 0
    mat = K.ElementContainerMatrix()
    assert conv.SetElementContainerMatrix(mat) == 0
    np.testing.assert_array_equal(matrix_counts(mat)[0], expected)


def test_bound_names_accessors_and_refusals(tree):
    assert issubclass(V.VelkarisEventDataConverterMWPC, V.VelkarisEventDataConvReadoutMWPC)
    assert issubclass(V.VelkarisEventDataConverterRPMT, V.VelkarisEventDataConvReadoutRPMT)
    assert issubclass(V.VelkarisEventDataConverterWLSF32, V.VelkarisEventDataConvReadoutTemp)
    assert issubclass(V.VelkarisEventDataConvReadoutMWPC, V.VelkarisEventDataConvTempMWPC)
    assert issubclass(V.VelkarisEventDataConvReadoutRPMT, V.VelkarisEventDataConvTempRPMT)
    assert issubclass(V.VelkarisEventDataConvReadoutTemp, V.VelkarisEventDataConvReadoutWLSF)
    for abstract in (V.VelkarisEventDataConvReadoutMWPC, V.VelkarisEventDataConvReadoutTemp):
        with pytest.raises(Exception):
            abstract()

    conv = V.VelkarisEventDataConverterWLSF32()
    assert conv._MessageTagWLSF32 == "VelkarisEventDataConverterWLSF32 >> "
    assert conv._MessageTagWLSF32Template == "VelkarisEventDataConveterReadoutWLSF32Template::"
    # Lent parts keep the converter alive.
    dec, cases, ttr = conv.PutEventDecoder(), conv.PutCaseDecoder(), conv._TTR
    assert isinstance(dec, V.VelkarisReadoutWLSF32EventDecoder)
    assert isinstance(cases, V.VelkarisEventCasesDecoderWLSFTrig)
    assert isinstance(ttr, V.T0TreatToolsReadout)
    del conv
    assert dec.SetAnaModeReadout32(2) is True and dec.PutAnaModeReadout32() == 2

    conv = V.VelkarisEventDataConverterMWPC()
    assert conv.PutNumOfCases() == 0
    assert list(conv.DumpCaseTable(0, 0, True, True)) == []
    assert list(conv.PutListOfCounterConditions()) == []
    # Before the parameter files nothing is searched; a bad run list is a ValueError.
    assert conv.LoadEventDataFiles(RUN) == -2
    assert conv.LoadEventDataFiles([]) == 0
    with pytest.raises(ValueError):
        conv.LoadEventDataFiles([RUN, -1])
    with pytest.raises(ValueError):
        conv.SetElementContainerMatrix(K.ElementContainerMatrix(), ["x"], "")
    conv._ReadoutGate_PulseId = [1, 2]
    assert list(conv._ReadoutGate_PulseId) == [1, 2]
