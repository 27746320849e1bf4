"""List conversion of 10^6 elements against Python's own array round trip."""
import array
import timeit

import KoltaCore as K

N = 10**6
REPEAT = 5


def best(stmt):
    return min(timeit.repeat(stmt, number=1, repeat=REPEAT))


def main():
    conv = K.CppToPython()
    values = [float(i) * 0.5 for i in range(N)]
    vec = conv.ListToDoubleVector(values)

    t_in = best(lambda: conv.ListToDoubleVector(values))
    t_out = best(lambda: conv.VectorDoubleToList(vec))
    t_peer_in = best(lambda: array.array("d", values))
    arr = array.array("d", values)
    t_peer_out = best(lambda: list(arr))

    print(f"ListToDoubleVector  {N} elements: {t_in * 1e3:8.2f} ms   "
          f"array.array('d', list): {t_peer_in * 1e3:8.2f} ms   ratio {t_in / t_peer_in:5.2f}")
    print(f"VectorDoubleToList  {N} elements: {t_out * 1e3:8.2f} ms   "
          f"list(array.array):      {t_peer_out * 1e3:8.2f} ms   ratio {t_out / t_peer_out:5.2f}")
    total, peer = t_in + t_out, t_peer_in + t_peer_out
    print(f"round trip: {total * 1e3:.2f} ms vs {peer * 1e3:.2f} ms, ratio {total / peer:.2f} (target <= 1)")


if __name__ == "__main__":
    main()
