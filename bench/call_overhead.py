"""Call overhead of an exported function against a CPython builtin of the same arity.

Both calls are timed in the same run, interleaved, and the best of several
repeats is kept; the ratio is what to watch.
"""

import timeit

import _tzr_py

NODE = _tzr_py.DataLabNode.Users
EMPTY = []
NUMBERS = [7, 3]


def main(number: int = 1_000_000, repeat: int = 7) -> None:
    env = {"f": _tzr_py.get_data_lab_node_id, "node": NODE, "flags": EMPTY, "divmod": divmod}
    ours, builtin = [], []
    for _ in range(repeat):
        ours.append(timeit.timeit("f(node, flags)", globals=env, number=number))
        builtin.append(timeit.timeit("divmod(7, 3)", globals=env, number=number))
    best_ours, best_builtin = min(ours), min(builtin)
    print(f"get_data_lab_node_id(DataLabNode.Users, []): {best_ours / number * 1e9:.1f} ns/call")
    print(f"divmod(7, 3) (builtin, 2 arguments):       {best_builtin / number * 1e9:.1f} ns/call")
    print(f"ratio: {best_ours / best_builtin:.2f}x (goal: at most 1.5x)")


if __name__ == "__main__":
    main()
