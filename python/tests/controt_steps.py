"""What the continuous-rotation import does to one case's matrix, step by
step from Python: the road its records are checked against (tests) and
timed against (benchmark)."""
import KoltaVelkaris as V


def reduce_case(mat, mask, effi, steps, norm):
    """Mask (when given), detector efficiency (when effi loads), pixel
    angles, then the steps of `steps`: 8 bin width, 4 solid angle, 2 ki/kf,
    1 kicker count times norm, in that order."""
    if mask is not None:
        V.VelkarisSetMask(mat, mask).Execute()
    e = V.VelkarisDetectorEfficiencyCorrection()
    if e.LoadDataFile(effi, ""):
        e.Execute(mat)
    red = V.VelkarisReductionInEla(mat)
    red.CalcPhi(0.0, 0.0, 0.0)
    if steps & 8:
        red.dHWCorrect()
    if steps & 4:
        red.NormBySolidAngle(0.0, 0.0)
    if steps & 2:
        red.KiKfCorrect()
    if steps & 1:
        red.NormByKickers(norm)
