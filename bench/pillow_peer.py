"""Pillow's load and save of the benchmark's pictures, measured in this one
Python process as quorvel_bench measures the C and C++ codecs in its own:
one round, every measure once as a warm-up and then timed (three times and
the median, or once for those over 100 ms), in an order drawn from the
round's number. Prints the same lines as quorvel_bench round:
operation, depth, codec, work, milliseconds.

    python3 bench/pillow_peer.py DIR N

Pillow opens a 1-bit file with a black-and-white table as a bilevel picture
and an 8-bit one as palette indices, and saves those as they are: less work
than looking up or searching colours, marked so. It opens a 32-bit file as
red, green and blue; the 32-bit save starts from the same picture with an
alpha channel added, made before the clock starts.
"""
import os
import random
import statistics
import sys
import time

from PIL import Image

DEPTHS = (1, 8, 24, 32)
SIDE = 4096


def picture_file(directory, depth):
    return os.path.join(directory, f"picture{depth}.bmp")


def file_depth(name):
    with open(name, "rb") as stream:
        header = stream.read(30)
    return int.from_bytes(header[28:30], "little") if len(header) == 30 else 0


def load(name):
    with Image.open(name) as picture:
        picture.load()
        if picture.size != (SIDE, SIDE):
            sys.exit(f"pillow_peer: {name} loaded as {picture.size}")


def remove(name):
    try:
        os.remove(name)
    except FileNotFoundError:
        pass


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pillow_peer.py DIR N")
    directory, round_number = sys.argv[1], int(sys.argv[2])
    out = os.path.join(directory, "pillow-out.bmp")

    measures = []  # operation, depth, work, prepare, run
    for depth in DEPTHS:
        name = picture_file(directory, depth)
        indexed = depth <= 8
        work = "keeps-indices" if indexed else "same"
        measures.append(("load", depth, work, None, lambda name=name: load(name)))

        with Image.open(name) as opened:
            source = opened.convert("RGBA") if depth == 32 else opened.copy()
        source.load()
        measures.append(("save", depth, work, lambda: remove(out),
                         lambda source=source: source.save(out, "BMP")))

    random.Random(round_number).shuffle(measures)
    for operation, depth, work, prepare, run in measures:
        if prepare:
            prepare()
        start = time.perf_counter()
        run()
        first = (time.perf_counter() - start) * 1000
        if operation == "save" and file_depth(out) != depth:
            work = f"writes-{file_depth(out)}-bits"
        times = []
        for _ in range(1 if first > 100 else 3):
            if prepare:
                prepare()
            start = time.perf_counter()
            run()
            times.append((time.perf_counter() - start) * 1000)
        print(f"{operation}\t{depth}\tPillow\t{work}\t{statistics.median(times):.4f}")
    remove(out)


if __name__ == "__main__":
    main()
