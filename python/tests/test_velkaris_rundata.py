import os
import re
import subprocess
import sys

import pytest

import KoltaCore as K
import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")


def lines(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


@pytest.fixture
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    V.VelkarisLoggerOff()


@pytest.fixture
def data_root(tmp_path, monkeypatch, loud):
    """A data root with the instrument XUR; the run dictionary starts empty."""
    monkeypatch.setenv("VELKARIS_DATA_DIR", str(tmp_path))
    monkeypatch.setenv("VELKARIS_INST_CODE", "XUR")
    V.VelkarisClearRunDataPathDict()
    yield tmp_path
    V.VelkarisClearRunDataPathDict()


def run_script(code):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    env.pop("VELKARIS_LOG_QUIET", None)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True).stdout


def test_library_lines_keep_their_place_in_a_piped_script():
    # Piped, Python's own output is block-buffered; the library's lines must
    # still come where the script put them.
    out = run_script(
        "import KoltaVelkaris as V\n"
        "print('one')\n"
        "V.VelkarisWarning('two')\n"
        "print('three')\n"
        "V.VelkarisRunDataPathDict.getInstance().Dump()\n"
        "print('four')\n"
    )
    assert [STAMP.sub("", l) for l in out.splitlines()] == ["one", "Warning : two", "three", "Index\tKey\tValue", "four"]


def test_storing_switched_on_before_the_first_message_holds():
    out = run_script(
        "import KoltaVelkaris as V\n"
        "V.VelkarisLoggerOn()\n"
        "V.VelkarisError('first')\n"
        "print(list(V.VelkarisPutErrorMessages()), V.VelkarisLoggerStatus())\n"
    )
    assert out.splitlines()[-1] == "['first'] True"


def test_parameter_and_temporary_file_search(tmp_path, monkeypatch, capfd, loud):
    base, user = tmp_path / "base", tmp_path / "user"
    (base / "XUR" / "ana" / "xml").mkdir(parents=True)
    (user / "ana" / "xml").mkdir(parents=True)
    (user / "ana" / "xml" / "mine.xml").write_text("x")
    monkeypatch.setenv("VELKARIS_BASE_DIR", str(base))
    monkeypatch.setenv("VELKARIS_INST_CODE", "XUR")
    monkeypatch.setenv("VELKARIS_USR_DIR", str(user))
    assert V.FindParamFilePath("mine.xml") == str(user / "ana" / "xml" / "mine.xml")
    assert V.FindParamFilePath("mine.xml", str(tmp_path)) == str(user / "ana" / "xml" / "mine.xml")
    assert V.FindParamFilePath() == str(base / "XUR" / "ana" / "xml")
    assert V._FindFilePath("mine.xml", "ana/xml", "", True) == str(user / "ana" / "xml" / "mine.xml")
    # Temporary files: only the user's ana/tmp, never the shared /tmp.
    assert V.FindTempFilePath() == ""
    (user / "ana" / "tmp").mkdir()
    assert V.FindTempFilePath() == str(user / "ana" / "tmp")
    assert lines(capfd) == []
    monkeypatch.delenv("VELKARIS_BASE_DIR")
    assert V.FindTempFilePath("x") == ""
    assert lines(capfd)[-1] == (
        "ERROR : FindParamFilePath >> Not found Environment Variable VELKARIS_BASE_DIR or VELKARIS_INST_CODE")


def test_add_path_returns_the_joined_path():
    assert [V._addPath(p, "b") for p in ("/a", "/a/", "", "/")] == ["/a/b", "/a/b", "b", "/b"]


def test_run_folders_through_each_form(data_root, capfd):
    for rel in ("XUR/XUR000123_20240101", "XUR00/XUR000123_20240201", "XUR/XUR000200_20240101",
                "XUR/XUR000042_20240101/params/Velkaris"):
        (data_root / rel).mkdir(parents=True)
    a, b = str(data_root / "XUR" / "XUR000123_20240101"), str(data_root / "XUR00" / "XUR000123_20240201")

    folders = V.FindInstDataFolders("XUR")
    assert list(folders) == [str(data_root / "XUR"), str(data_root / "XUR00")]
    assert V.FindRootDataFolder() == str(data_root)

    # The listed form searches only the folders it is given.
    assert list(V.FindRunDataFolders("XUR", 123, [str(data_root / "XUR")])) == [a]
    V.VelkarisClearRunDataPathDict()
    assert list(V.FindRunDataFolders("XUR", 123, K.StringVector([str(data_root / "XUR00")]))) == [b]
    V.VelkarisClearRunDataPathDict()
    assert list(V.FindRunDataFolders("XUR", 123)) == [b, a]
    V.VelkarisClearRunDataPathDict()
    assert list(V.FindRunDataFolders(123)) == [b, a]
    assert list(V.VelkarisPutRunDataPathFromDict("XUR000123")) == [b, a]

    assert V.PutLatestRunNoFromDataFolder() == 200
    assert V.PutLatestRunNoFromDataFolder("XUR", 199) == 123
    assert V.FindEnvironFolderInRunData(42) == str(data_root / "XUR" / "XUR000042_20240101" / "params" / "Velkaris")
    assert V.FindEnvironFolderInRunData("XUR", 42) == V.FindEnvironFolderInRunData(42)
    assert V.FindEnvironFolderInRunData("XUR", 123, list(folders)) == ""
    capfd.readouterr()

    assert list(V.FindRunDataFolders("XUR", 1000000)) == []
    assert lines(capfd) == ["ERROR : FindRunDataFolders : run number 1000000 is above 999999."]


def test_run_dictionary_is_lent_and_shared(data_root, capfd):
    d = V.VelkarisRunDataPathDict.getInstance()
    assert int(d.this) == int(V.VelkarisRunDataPathDict.getInstance().this)
    assert not d.thisown
    with pytest.raises(AttributeError):
        V.VelkarisRunDataPathDict()
    V.VelkarisAddRunDataPathToDict("XUR000777", ["/nowhere/a"])
    assert list(d.Put("XUR000777")) == ["/nowhere/a"]
    assert list(V.FindRunDataFolders(777)) == ["/nowhere/a"]
    d.Add("XUR000777", ["/nowhere/b"])
    assert lines(capfd) == ["Warning : VelkarisRunDataPathDict::Add  Already Added this runNo = XUR000777"]
    V.VelkarisDumpRunDataPathDict()
    assert capfd.readouterr().out == "Index\tKey\tValue\n0\tXUR000777\n"
    d.Initialize()
    assert list(d.Put("XUR000777")) == []
