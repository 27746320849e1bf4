"""The maximum-entropy run from Python: an automatic run on a synthetic
spectrum (two Lorentzians through a Gaussian resolution), its files read
with numpy, the interactive run fed through standard input, and refusals."""
import os
import subprocess
import sys

import numpy as np
import pytest

import KoltaOptrell as O


def make_data(d, step=0.1, sigma=0.4):
    er = np.arange(-20, 21) * step
    r = np.exp(-er ** 2 / (2 * sigma ** 2))
    e = np.arange(-100, 101) * step
    S = lambda v: 0.3 / ((v - 2) ** 2 + 0.09) / np.pi + 0.6 * 0.2 / ((v + 2) ** 2 + 0.04) / np.pi
    obs = np.array([np.sum(S(x - er) * r) / np.sum(r) for x in e]) * 1000
    spectrum = d / "spectrum.txt"
    res = d / "res.txt"
    np.savetxt(spectrum, np.column_stack([np.arange(e.size), e, obs, np.sqrt(obs) + 1]), header="spectrum\ne s err")
    np.savetxt(res, np.column_stack([np.arange(er.size), er, r]), header="resolution")
    return str(spectrum), str(res), e, obs


def test_automatic_run_sharpens_the_spectrum(tmp_path, capfd):
    spectrum, res, e, obs = make_data(tmp_path)
    prefix = str(tmp_path) + "/run_"
    m = O.TulvInsMEM(spectrum, res, 2, 0, [2, 2, 3, 4, 1, 2, 3], [], [], [], 25, 1e-9, prefix)
    assert m.GetLastResult() == 0
    out = capfd.readouterr().out
    assert "Mem >>  program finish \n" in out
    result = np.loadtxt(prefix + "outputSqe.txt", skiprows=3)
    assert result.shape == (201, 7)
    np.testing.assert_allclose(result[:, 0], e, atol=1e-5)
    # The normalised data integrate to one; the model is sharper than the data.
    assert np.trapz(result[:, 1], result[:, 0]) == pytest.approx(1.0, abs=1e-3)
    assert result[:, 2].max() > 1.3 * result[:, 1].max()
    assert np.trapz(result[:, 2], result[:, 0]) == pytest.approx(1.0, abs=1e-3)
    # The model convolved again reproduces the data better than the first guess did.
    t4 = np.loadtxt(prefix + "TEMP4.DAT")
    t6 = np.loadtxt(prefix + "TEMP6.DAT")
    inner = slice(20, 181)
    first = np.sum((t4[inner, 1] - result[inner, 1]) ** 2)
    last = np.sum((t6[inner, 1] - result[inner, 1]) ** 2)
    assert last < first
    assert os.path.exists(prefix + "TEMP5.DAT_25")


def test_refusals(tmp_path):
    spectrum, res, _, _ = make_data(tmp_path)
    p = str(tmp_path) + "/x_"
    with pytest.raises(ValueError):
        O.TulvInsMEM(spectrum, res, 3, 0, [2, 2, 3, 4, 1, 2, 3], [], [], [], 1, 1.0, p)
    with pytest.raises(ValueError):
        O.TulvInsMEM(spectrum, res, 1, 2, [2, 2, 3, 4, 1, 2, 3], [1.0], [0.0], [1.0], 1, 1.0, p)
    with pytest.raises(ValueError):
        O.TulvInsMEM(spectrum, res, 1, 0, [2, 2, 3], [], [], [], 1, 1.0, p)
    with pytest.raises(ValueError):
        O.TulvInsMEM().Begin(spectrum, res, 1, 11, 2, 2, 3, 4, 1, 2, 3, 1, 1.0, p)
    assert not any(f.name.startswith("x_") for f in tmp_path.iterdir())
    missing = O.TulvInsMEM(str(tmp_path / "none"), res, 2, 0, [0, 2, 3, 4, 0, 2, 3], [], [], [], 1, 1.0, p)
    assert missing.GetLastResult() == 1


def test_begin_with_a_parameter_file(tmp_path, monkeypatch, capfd):
    spectrum, res, _, _ = make_data(tmp_path)
    params = tmp_path / "init.txt"
    params.write_text("0.4 2.0 1.0\n0.3 -2.0 0.5\n")
    os.chmod(params, 0o644)
    monkeypatch.setenv("OPTRELL_MEM_PARAM_FILE", str(params))
    p = str(tmp_path) + "/b_"
    assert O.TulvInsMEM().Begin(spectrum, res, 1, 2, 2, 2, 3, 4, 1, 2, 3, 3, 1e-9, p) == 0
    t3 = np.loadtxt(p + "TEMP3.DAT")
    e = t3[:, 0]
    want = (1.0 * 0.4 / ((e - 2) ** 2 + 0.16) + 0.5 * 0.3 / ((e + 2) ** 2 + 0.09)) / np.pi / 1.5
    np.testing.assert_allclose(t3[:, 1], want, rtol=1e-5)
    monkeypatch.setenv("OPTRELL_MEM_PARAM_FILE", str(tmp_path / "absent"))
    capfd.readouterr()
    assert O.TulvInsMEM().Begin(spectrum, res, 1, 2, 2, 2, 3, 4, 1, 2, 3, 3, 1e-9, p) == 1
    assert capfd.readouterr().out == "file open error!!\n"


def run_manual(tmp_path, answers):
    script = "import KoltaOptrell as O\nprint('RESULT', O.TulvInsMEM().Manual())\n"
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    return subprocess.run([sys.executable, "-c", script], input=answers, capture_output=True, text=True,
                          cwd=tmp_path, timeout=120, env=env)


def test_interactive_run_through_standard_input(tmp_path):
    spectrum, res, _, _ = make_data(tmp_path)
    answers = "\n".join([
        "nofile.txt", spectrum, "x", "2", "", "2", "3", "4",  # spectrum: retry, bad count, empty line, columns
        res, "1", "2", "3",                               # resolution
        "go",                                            # hit any key
        "3", "2",                                        # initial model: bad, then observed data
        "2",                                             # no new initial function
        "2", "5", "0.5",                                 # MEM auto, 5 cycles, constraint
        "1", "result.txt",                               # result file
        "5", ""])
    r = run_manual(tmp_path, answers)
    assert "RESULT 0" in r.stdout, r.stdout[-2000:]
    assert "Input file is not found :: input file name = nofile.txt." in r.stdout
    assert "Invalid :: " in r.stdout
    assert "Mem >>  Input Error!!!\nMem >>  Please input digital number again\n" in r.stdout
    result = np.loadtxt(tmp_path / "result.txt", skiprows=3)
    assert result.shape == (201, 7)
    assert (tmp_path / "TEMP5.DAT").exists()


def test_end_of_input_ends_the_run(tmp_path):
    spectrum, _, _, _ = make_data(tmp_path)
    r = run_manual(tmp_path, spectrum + "\n2\n")
    assert r.returncode == 0
    assert "RESULT 1" in r.stdout
