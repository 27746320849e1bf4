"""The run tree of the converter tests: a data root, an installation base and
a user folder for instrument XUR, the environment that points the library at
them, and the run-folder memory emptied before and after."""

import KoltaVelkaris as V


def xur_tree(tmp_path, monkeypatch, user_dirs=()):
    """Yields tmp_path with data/, base/XUR and user/ (and the folders
    user_dirs below it) made; quiet log, two threads."""
    data = tmp_path / "data"
    (tmp_path / "base" / "XUR").mkdir(parents=True)
    (tmp_path / "user").mkdir()
    for d in user_dirs:
        (tmp_path / "user" / d).mkdir(parents=True)
    data.mkdir()
    monkeypatch.setenv("VELKARIS_DATA_DIR", str(data))
    monkeypatch.setenv("VELKARIS_BASE_DIR", str(tmp_path / "base"))
    monkeypatch.setenv("VELKARIS_INST_CODE", "XUR")
    monkeypatch.setenv("VELKARIS_USR_DIR", str(tmp_path / "user"))
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    monkeypatch.setenv("VELKARIS_MULTH", "2")
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()
    yield tmp_path
    V.VelkarisClearRunDataPathDict()
