"""Calls on objects made without arguments, given None, or set up only in
part: each gives its neutral result and message, or a Python exception,
never a crash. Each script runs in a child interpreter whose freed memory is
overwritten, so a crash or a read of freed memory fails the case."""
import math

from childrun import assert_child_ok


def test_transmittance_functions_without_parameters():
    # Without the parameters a function needs, T and sigma stay at the
    # neutral 1 and 0 and the error names the function; with them, the
    # value is the formula's (worked here by hand).
    out = assert_child_ok('''
        import KoltaSansred as S
        t = S.TransmittanceCorrection()
        print("E", t.Exponential(4.0))
        print("P", t.Polynomial3(4.0))
        print("A", t.PolynominalApproximation(4.0, 1.0))
        t.SetParameters([1.0, 2.0, 3.0], [], "poly3")
        print("P3", t.Polynomial3(4.0))
        t.SetParameters([1.0, 0.5, 0.1, 0.0], [0.1], "exp")
        t.SetErrorPropagation(True)
        print("Eerr", t.Exponential(4.0))
        t.SetErrorPropagation(False)
        print("Eok", t.Exponential(2.0))
        print("Aok", t.PolynominalApproximation(2.0, 0.5))
    ''')
    got = {}
    for line in out.splitlines():
        name, _, rest = line.partition(" ")
        if name in ("E", "P", "A", "P3", "Eerr", "Eok", "Aok"):
            got[name] = eval(rest)
    for name in ("E", "P", "A", "P3", "Eerr"):
        assert got[name] == (1.0, 0.0), name
    assert got["Eok"][0] == math.exp(-0.5 * 2.0) + 0.1
    assert math.isclose(got["Aok"][0], math.exp(-0.5 * (1.0 + 0.5 * 2.0 + 0.1 * 4.0)), rel_tol=1e-15)
    for op, need in (("Exponential", 3), ("Polynomial3", 4), ("PolynominalApproximation", 4)):
        assert "Transmittance correction>> %s >> needs %d parameters" % (op, need) in out, op


def test_text_converter_conversions_given_none():
    out = assert_child_ok('''
        import KoltaCore as K
        import KoltaVelkaris as V
        c = V.VelkarisContainerTextConverter()
        c._ConvEC(["#KEYS:x,y,e"], None)
        c._ConvECA(["##SIZE:3"], None)
        c._ConvECM(["###SIZE:3"], None)
        c._ConvHead("#HEADER:INT4:a:1", None)
        ec = K.ElementContainer()
        c._ConvHead("#HEADER:INT4:a:7", ec.PutHeaderPointer())
        print("done", ec.PutHeaderPointer().PutInt4("a"))
    ''')
    assert "done 7" in out


def test_simple_nodrik_after_initialize_or_failed_event_params():
    # The converter's decoder is replaced by Initialize() and emptied by a
    # failed SetEventParams; the calls after it work on the current one.
    out = assert_child_ok('''
        import KoltaVelkaris as V
        for spoil in ("init", "params"):
            c = V.VelkarisEventDataConverterSimpleNodrik()
            if spoil == "init":
                c.Initialize()
            else:
                c.SetEventParams("", "")
            c.SetNumOfPixel(100)
            ok = c.SetHistParams("tof,5500,9500,40")
            print(spoil, ok, c._decoder.PutSimpleMode(), c._NumOfInnerPixels)
        c = V.VelkarisEventDataConverterSimpleNodrik()
        c.SetEventParams("", "")
        print("direct", c.SetHistParams("tof,5500,9500,40"))
    ''')
    assert "init True True 800" in out
    assert "params True True 800" in out
    assert "direct True" in out


def test_sizes_beyond_the_limits_are_refused():
    # Each would have allocated gigabytes or walked billions of tubes.
    out = assert_child_ok('''
        import KoltaCore as K
        import KoltaSansred as S
        import KoltaVelkaris as V
        q = S.QzProjection(K.ElementContainerMatrix())
        q.SetMapRange(-0.1, 0.1, 1e-5, -0.1, 0.1, 1e-5)
        print("map", q.PutNumOfQxBin(), q.PutNumOfQyBin())
        s = V.VelkarisEventDataConverterSimpleNodrik()
        s.SetNumOfMod(2**32 - 1)
        s.SetPsdParam(1000.0, 1.0, 0.0)
        print("modules", s.PutNumOfMod())
        d = V.VelkarisEventDataConverterNodrikWithPHDep()
        print("ranges", d.SetPulseHeightRange(0, 2**31 - 1, 3), d._NumOfPHRanges)
    ''', timeout=120)
    assert "map 0 0" in out
    assert "QzProjection::SetMapRange >> the Qx-Qy map would exceed 100000000 cells" in out
    assert "modules 1" in out
    assert "SetNumOfMod >> the number of modules must not exceed 1250000" in out
    assert "ranges False 0" in out
    assert "SetPulseHeightRange >> 715827882 ranges of width 3 exceed 16384" in out
