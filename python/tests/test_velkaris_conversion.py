import os
import re
import stat

import pytest

import KoltaCore as C
import KoltaVelkaris as V
import lockcheck

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")
RUN = "XXX001234"


def lines(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def events(frames=3, pulse=1):
    """Nodrik T0 and clock records, each followed by one neutron record."""
    creator = V.EventDataCreator()
    out = b""
    for f in range(frames):
        out += creator.encodePidClockEvent(pulse + f, 536457600.0 + 0.04 * f)
        out += creator.encodeNeutronEvent(150.0, 0, 0)
    return out


@pytest.fixture
def tree(tmp_path, monkeypatch):
    """A data root with instrument XXX (the sample decoder's code), a user
    folder and an installation base; the run-folder memory emptied."""
    for d in ("data/XXX", "user", "home", "base/XXX"):
        (tmp_path / d).mkdir(parents=True)
    monkeypatch.setenv("VELKARIS_DATA_DIR", str(tmp_path / "data"))
    monkeypatch.setenv("VELKARIS_BASE_DIR", str(tmp_path / "base"))
    monkeypatch.setenv("VELKARIS_INST_CODE", "XXX")
    monkeypatch.setenv("VELKARIS_USR_DIR", str(tmp_path / "user"))
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()
    yield tmp_path
    V.VelkarisClearRunDataPathDict()


def put_run_file(tree, name, data):
    folder = tree / "data" / "XXX" / (name[:9] + "_20250101")
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)
    return str(folder / name)


def put_index(tree, name, data):
    """A T0 index file of the records, made with the Nodrik T0 tools."""
    scan = tree / "scan.edb"
    scan.write_bytes(data)
    tools = V.T0TreatToolsNodrik()
    assert tools.readOrgEvent(str(scan)) == 0
    path = str(tree / "data" / "XXX" / (name[:9] + "_20250101") / name)
    assert tools.saveT0IndexEvent(path) == 0
    return path


def converter():
    c = V.VelkarisEventDataConvSample()
    assert c.SetEventParams("", "")
    return c


# ---- members and their second names ---------------------------------------------

INSTANCES = [
    (V.VelkarisEventDataConvSample, V.VelkarisNeutronEventDecoderBase, V.VelkarisEventCasesDecoderSample),
    (V.VelkarisEventDataConvNodrik, V.VelkarisNodrikEventDecoderBase, V.VelkarisEventCasesDecoderTrig),
]


@pytest.mark.parametrize("conv_class,decoder_class,cases_class", INSTANCES)
def test_new_converter_and_the_aliases_of_its_fields(conv_class, decoder_class, cases_class):
    c = conv_class()
    assert (c._Status, c._isReady, c._NumOfFrameOffsets, c._MessageTag) == \
        (True, True, 3, "VelkarisEventDataConverterTemplate >> ")
    assert (c.PutNumOfCases(), c.PutMeasTimeList(), c.PutNumOfT0ListInCases()) == (0, (), (1,))
    assert c._gslHist is None and c._TimeDependBackGroundList is None
    assert c._LastDataPaths == ("", "")
    assert type(c._EventDecoder) is decoder_class
    assert type(c.PutCaseDecoder()) is cases_class
    assert c.SetRangeOfSingleTimeSlicing(10, 20) is True

    # Each second name reads and writes the same field.
    c._isReady = False
    assert c._Status is False
    c._Status = True
    assert c._isReady is True
    c._runNumbers = [7, 8]
    assert c._RunNumbers == (7, 8)
    c._DetMaskFlags = [True, False, True]
    assert c._MaskedDetIds == (True, False, True)
    c.ResetHistogram()  # forgets the masked detectors
    assert c._DetMaskFlags == ()
    files = C.MapStringVector()
    files.Add("00_000", C.StringVector(["a.edb", "b.edb"]))
    c.dataFileList = files
    assert c._DataFiles.Find("00_000") == ("a.edb", "b.edb")
    c._T0DataFiles.Add("00_000", C.StringVector(["a.t0b"]))  # the member itself, in place
    assert c.t0dataFileList.Find("00_000") == ("a.t0b",)
    assert c.PutDataFiles(0, 0) == ("a.edb", "b.edb")
    assert c.PutDataFiles(0, 0, False) == ("a.t0b",)

    # Lent members keep their converter alive.
    decoder = c.PutEventDecoder()
    del c
    assert decoder._EventSize == 8


@pytest.mark.parametrize("conv_class", [i[0] for i in INSTANCES])
def test_settings_reach_the_decoders(conv_class):
    c = conv_class()
    c.SetFlagOfPulseIdCheck(False)
    assert c._CaseDecoder.isCheckedPulseId is False
    c.SetFlagOfPulseIdCheck()
    assert c._CaseDecoder.isCheckedPulseId is True
    c.SetFramePeriod(20000.0)
    assert c._EventDecoder._MicroSec_Par_Frame == 20000.0
    c.ClearTimeDependBackGroundList()
    c.ClearTimeDependBackGroundList()
    assert c._TimeDependBackGroundList is None


def test_allocation_without_pixels_is_refused(capfd):
    c = converter()
    capfd.readouterr()
    c.SetHistAllocation(0)
    assert "ERROR : Invalid Allocation numOfPixel=0" in lines(capfd)
    assert c._gslHist is None
    c.AllocateGslHist(3, 2)
    assert len(c._gslHist) == 6
    c.SetHistBin(1, [0.0, 10.0, 20.0])
    hist = c._gslHist
    assert hist[1].PutBin() == (0.0, 10.0, 20.0)
    assert hist[4].PutBin() == (0.0, 10.0, 20.0)
    assert hist[0] is None


# ---- raw records from scripts ---------------------------------------------------

def test_records_are_bytes_and_tables_must_fit_them():
    c = converter()
    c.AllocateGslHist(1, 1)
    c.SetHistBin(0, [0.0, 1000.0])
    data = events(2)
    for bad in ("\x5b" * 32, 12, None):
        with pytest.raises(TypeError):
            c.PreIncrement(0, 0, bad, [0, 4])
    with pytest.raises(ValueError, match="past the records"):
        c.PreIncrement(0, 0, data, [0, 7])
    with pytest.raises(ValueError, match="go back"):
        c.PreIncrement(0, 0, data, [0, 3, 2])
    with pytest.raises(ValueError):
        c.Increment(0, 0, data, 7, 0)
    # bytes, bytearray and memoryview pass; the generic decoder counts nothing.
    for buf in (data, bytearray(data), memoryview(data)):
        c.PreIncrement(0, 0, buf, [0, 3, 6])
        c.PreIncrement(0, 0, buf, [0, 3, 6], [0.0, 0.0, 0.0], [[1], [2]])
        c.Increment(0, 0, buf, 6, 1, [0.0, 0.0, 0.0], [1])
    assert sum(c._gslHist[0].PutHistogram()) == 0.0


def test_a_long_count_lets_other_threads_run(monkeypatch):
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    V.VelkarisCheckLogQuiet()
    c = converter()
    c.AllocateGslHist(1, 1)
    c.SetHistBin(0, [0.0, 1000.0])
    frames = 400000
    data = bytes(8 * frames)
    table = list(range(frames + 1))
    _, seconds, inside = lockcheck.ticks_during(lambda: c.PreIncrement(0, 0, data, table))
    V.VelkarisCheckLogQuiet()
    assert seconds > 0.02, "the call was too short to tell"
    assert inside > 100


# ---- run files ------------------------------------------------------------------

def test_run_names_and_module_keys():
    assert V.VelkarisRunName("XUR", 1234) == "XUR001234"
    assert V.VelkarisRunName("XUR", 1000000) is None
    assert V.VelkarisRunName("XU", 1) is None
    assert V.VelkarisModuleKey(1, 2) == "01_002"
    assert V.VelkarisIsModuleFileName("XUR001234_00_000_000.edb", ".edb")
    assert not V.VelkarisIsModuleFileName("XUR001234_00_000_000.edb.bak", ".edb")
    assert V.VelkarisFramesPerChunk([0, 10000, 20000], True) == 1500
    assert V.VelkarisChunkStarts(8, 3) == (0, 3, 6, 7)


def test_search_lists_the_files_of_the_runs(tree, capfd):
    data = events()
    a = put_run_file(tree, RUN + "_00_000_000.edb", data)
    b = put_run_file(tree, RUN + "_00_000_001.edb", data)
    i = put_index(tree, RUN + "_00_000_000.t0b", data)
    c = put_run_file(tree, RUN + "_01_003_000.edb", data)
    conv = converter()
    capfd.readouterr()
    conv.SetDataPath("", "", 1234)
    out = lines(capfd)
    assert conv._isReady, out
    assert conv.PutDataFiles(0, 0) == (a, b)
    assert conv.PutDataFiles(0, 0, False) == (i,)
    assert conv.dataFileList.Find("01_003") == (c,)
    # The generic T0 tools recognise no T0: module 01_003 stays without index.
    assert conv.PutDataFiles(1, 3) == ()
    assert any("SetDataPath2 : can not read using default T0TreatTools, file=" in l for l in out), out
    assert conv._RunNumbers == (1234,) and conv._runNumber == 1234
    assert len(conv._MeasTimeList) == 14 and conv._MeasTimeList[0] > 2000
    assert conv._LastDataPaths == (str(tree / "data"), "")

    # Modules chosen and left out.
    conv.SetDataPath("", "", [1234], True, modules=[(0, 0), (1, 3)], maskModules=[(1, 3)])
    assert conv._isReady
    assert conv._DataFiles.Size() == 1
    with pytest.raises(ValueError):
        conv.SetDataPath("", "", [1234], True, modules=[(0, 0, 1)])

    # Runs whose names would be cut are refused.
    capfd.readouterr()
    conv.SetDataPath("", "", [1234, 1001234], True)
    assert not conv._isReady
    assert "ERROR : VelkarisEventDataConverterTemplate >> SetDataPath : run number above 999999: 1001234" \
        in lines(capfd)


def test_older_search_and_index_files_made_privately(tree, capfd):
    data = events()
    a = put_run_file(tree, RUN + "_00_000_000.edb", data)
    i = put_index(tree, RUN + "_00_000_000.t0b", data)
    conv = converter()
    conv.SetDataPathOld(str(tree / "data"), "", [1234])
    assert conv._isReady
    assert conv.PutDataFiles(0, 0) == (a,) and conv.PutDataFiles(0, 0, False) == (i,)

    # An index written into the user's temporary folder: exclusive and private.
    tools = V.T0TreatToolsNodrik()
    (tree / "scan.edb").write_bytes(data)
    assert tools.readOrgEvent(str(tree / "scan.edb")) == 0
    tmp = V.VelkarisPrivateTempFolder()
    assert tmp == str(tree / "user" / "ana" / "tmp")
    assert stat.S_IMODE(os.stat(tmp).st_mode) == 0o700
    name = RUN + "_00_001_000.t0b"
    assert V.VelkarisSaveT0IndexExclusive(tools, tmp, name, True) == 0
    assert stat.S_IMODE(os.stat(os.path.join(tmp, name)).st_mode) == 0o600
    assert V.VelkarisSaveT0IndexExclusive(tools, tmp, name, True) == 1
    assert os.listdir(tmp) == [name]
    shared = tree / "shared"
    shared.mkdir()
    os.chmod(shared, 0o1777)
    assert V.VelkarisSaveT0IndexExclusive(tools, str(shared), name, False) == -1
    assert os.listdir(shared) == []


def test_reading_a_module_reports_its_files(tree, capfd):
    data = events(4)
    a = put_run_file(tree, RUN + "_00_000_000.edb", data)
    put_index(tree, RUN + "_00_000_000.t0b", data)
    conv = converter()
    conv.SetDataPath("", "", 1234)
    conv.AllocateGslHist(1, 1)
    conv.SetHistBin(0, [0.0, 1000.0])
    capfd.readouterr()
    conv.ReadEventData(0, 0)
    out = lines(capfd)
    assert conv._isReady, out
    assert "Message : VelkarisEventDataConverterTemplate >> ReadEventData : " + a in out
    conv.ReadEventData(0, 5)
    assert not conv._isReady
    assert "ERROR : VelkarisEventDataConverterTemplate >> ReadEventData >> dataFileList has no such module:00_005" \
        in lines(capfd)
    with pytest.raises(RuntimeError):
        conv.PutFilesSize([str(tree / "none.edb")])
    assert conv.PutFilesSize([a]) == (len(data),)
