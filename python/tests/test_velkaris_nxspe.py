import gc
import math
import re

import h5py
import numpy as np
import pytest

import KoltaCore as C
import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    yield


def log(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def run(npix=7, nbins=5, seed=1):
    """Pixels at known angles on a 4 m sphere, known intensities."""
    rng = np.random.default_rng(seed)
    pol = rng.uniform(5, 120, npix)
    azi = rng.uniform(-170, 170, npix)
    y = rng.uniform(0, 10, (npix, nbins))
    e = rng.uniform(0.1, 1, (npix, nbins))
    x = np.linspace(-5, 5, nbins + 1)
    m = C.ElementContainerMatrix()
    m.AddToHeader("INSTRUMENT", "XYZ")
    m.AddToHeader("Ei", 30.0)
    a = C.ElementContainerArray()
    for k in range(npix):
        ec = C.ElementContainer()
        ec.Add("Energy", [float(v) for v in x], "meV")
        ec.Add("Intensity", [float(v) for v in y[k]], "counts")
        ec.Add("Error", [float(v) for v in e[k]], "counts")
        ec.SetKeys("Energy", "Intensity", "Error")
        th, ph = math.radians(pol[k]), math.radians(azi[k])
        pos = [4000 * math.sin(th) * math.cos(ph), 4000 * math.sin(th) * math.sin(ph), 4000 * math.cos(th)]
        ec.AddToHeader("PixelPosition", C.VecDouble(pos))
        ec.AddToHeader("PixelPolarAngle", C.VecDouble([float(pol[k]), 0.5]))
        ec.AddToHeader("PixelAzimAngle", C.VecDouble([float(azi[k]), 1.0]))
        a.Add(ec)
    m.Add(a)
    return m, x, y, e, pol, azi


@pytest.mark.parametrize("comp", [0, 1])
def test_file_read_by_h5py(tmp_path, comp):
    m, x, y, e, pol, azi = run()
    io = V.NxspeFileIO()
    assert io.SetData(m, 12.5, 5.0) is True
    del m
    gc.collect()
    path = str(tmp_path / "run.nxspe")
    assert io.Save(path, "alice", comp) is True
    with h5py.File(path, "r") as f:
        assert f.attrs["user_name"] in (b"alice", "alice")
        ent = f["Entry1"]
        assert ent["definition"][()] in (b"NXSPE", np.bytes_(b"NXSPE")) or bytes(ent["definition"][()]) == b"NXSPE"
        d = ent["data"]
        assert np.array_equal(d["data"][()], y) and np.array_equal(d["error"][()], e)
        assert np.array_equal(d["energy"][()], x)
        assert np.allclose(d["polar"][()], pol) and np.allclose(d["azimuthal"][()], azi)
        assert np.allclose(d["distance"][()], 4.0)
        assert (d["data"].compression is not None) == (comp == 1)
        assert ent["NXSPE_info/fixed_energy"][()][0] == 30.0
        assert ent["NXSPE_info/psi"][()][0] == 12.5
        assert ent["NXSPE_info/ki_over_kf_scaling"][()][0] == 1
        assert ent["instrument/fermi/energy"][()][0] == 30.0
        assert ent["sample/temperature"][()][0] == 5.0

    back = C.ElementContainerMatrix()
    assert V.NxspeFileIO().Read(back, path, 3) is True
    assert back.PutSize() == 3
    k = 0
    for i in range(back.PutSize()):
        arr = back.PutPointer(i)
        for j in range(arr.PutSize()):
            ec = arr.PutPointer(j)
            assert np.array_equal(np.array(ec.PutY()), y[k])
            th, ph = math.radians(pol[k]), math.radians(azi[k])
            want = [4000 * math.sin(th) * math.cos(ph), 4000 * math.sin(th) * math.sin(ph), 4000 * math.cos(th)]
            got = list(ec.PutHeaderPointer().PutDoubleVector("PixelPosition"))
            assert np.allclose(got, want, atol=1e-9), "negative azimuths come back in place"
            k += 1


def test_read_refuses_misshapen_and_foreign_files(tmp_path, capfd):
    m, x, y, e, pol, azi = run()
    io = V.NxspeFileIO()
    assert io.SetData(m) is True
    good = str(tmp_path / "good.nxspe")
    assert io.Save(good, "u", 0) is True

    def spoiled(name, change):
        p = str(tmp_path / name)
        with h5py.File(good, "r") as src, h5py.File(p, "w") as dst:
            for k in src:
                src.copy(k, dst)
            change(dst)
        return p

    def redo(ds, value):
        def change(f):
            del f["Entry1/data/" + ds]
            f["Entry1/data/" + ds] = value
        return change

    def set_definition(f):
        del f["Entry1/definition"]
        f["Entry1/definition"] = np.bytes_(b"NXFOO")

    cases = {
        "short_polar.nxspe": redo("polar", pol[:3]),
        "bad_energy.nxspe": redo("energy", x[:2]),
        "error_shape.nxspe": redo("error", e[:, :2]),
        "data_3d.nxspe": redo("data", y.reshape(7, 5, 1)),
        "text_data.nxspe": redo("data", np.array([b"abc"] * 7)),
        "definition.nxspe": set_definition,
    }
    for name, change in cases.items():
        p = spoiled(name, change)
        target = C.ElementContainerMatrix()
        target.AddToHeader("KEEP", 1)
        capfd.readouterr()
        assert V.NxspeFileIO().Read(target, p) is False, name
        assert target.PutSize() == 0 and target.PutHeaderPointer().CheckKey("INSTRUMENT") == 0, name
    assert "ERROR : NxspeFileIO::Read >>> This file is not Nxspe (" + p + ")" in log(capfd)

    # other number types are converted, never reinterpreted
    p = spoiled("int_data.nxspe", redo("data", (y * 10).astype(np.int64)))
    back = C.ElementContainerMatrix()
    assert V.NxspeFileIO().Read(back, p) is True
    assert list(back.PutPointer(0).PutPointer(2).PutY()) == [float(v) for v in (y[2] * 10).astype(np.int64)]


def test_stetus_reduce_and_test_file(tmp_path):
    io = V.NxspeFileIO(True)
    assert io._Stetus is True
    io._Stetus = False
    assert io._Stetus is False
    io.SetSampleInfo(1.0, 2.0)
    assert io._Stetus is True
    assert io._reducePrec(C.VecDouble([1.0 / 3.0]))[0] == float(np.float32(1.0 / 3.0))
    path = str(tmp_path / "diag.nxspe")
    io.Test(path)
    with h5py.File(path, "r") as f:
        assert f["Entry1/TEST_INT4"][()].ravel()[0] == 111
        assert np.array_equal(f["Entry1/TEST"][()], np.tile([0.0, 1.0, 2.0], (7, 1)))
        assert np.array_equal(f["Entry1/TESTv2"][()], np.arange(10.0))


def test_read_takes_tables_in_chunks_of_rows(tmp_path):
    """Tables written by another writer in compressed chunks of a few rows,
    one of them single precision, come back value for value."""
    m, x, y, e, pol, azi = run(npix=10, nbins=6, seed=3)
    io = V.NxspeFileIO()
    assert io.SetData(m) is True
    good = str(tmp_path / "good.nxspe")
    assert io.Save(good, "u", 0) is True
    p = str(tmp_path / "chunked.nxspe")
    with h5py.File(good, "r") as src, h5py.File(p, "w") as dst:
        for k in src:
            src.copy(k, dst)
        g = dst["Entry1/data"]
        del g["data"], g["error"]
        g.create_dataset("data", data=y, chunks=(3, 6), compression="gzip")
        g.create_dataset("error", data=e.astype(np.float32), chunks=(4, 3), compression="gzip")
    back = C.ElementContainerMatrix()
    assert V.NxspeFileIO().Read(back, p, 4) is True
    assert back.PutSize() == 3
    rows = [back.PutPointer(i).PutPointer(j) for i in range(3) for j in range(back.PutPointer(i).PutSize())]
    assert len(rows) == 10
    for k, ec in enumerate(rows):
        assert list(ec.PutY()) == list(y[k]), k
        assert list(ec.PutE()) == [float(v) for v in e[k].astype(np.float32)], k
