"""The benchmark's tables, in Markdown, from what scripts/bench.sh gathered:
the times of every codec at every depth for each kind of memory pages, the
memory forms and the conversion beside their floors, and the targets, each
met or missed in every run.

    python3 bench/report.py RESULTS_DIR
    python3 bench/report.py --into DOC TABLES

The second form puts the tables (the first form's output, saved in TABLES)
into DOC in place of whatever stands between its two marker lines.

RESULTS_DIR holds rounds.tsv (run, round, pages, operation, depth, codec,
work, milliseconds), memory.tsv (run, operation, depth, codec, what, value),
state.txt (the machine's state, as printed) and notes.txt (peers skipped).

Each time is the median over every round of every run, with its spread:
half the interquartile range, as a share of the median. Each ratio is taken
within one run, of that run's medians, and a target is met only when it is
met in every run.
"""
import collections
import csv
import os
import statistics
import sys

PEERS = ("stb", "FreeImage", "OpenCV", "SDL2", "gdk-pixbuf", "Pillow", "ImageMagick")
PAGES = (("user", "as a user gets it"),
         ("hugetlb", "with `GLIBC_TUNABLES=glibc.malloc.hugetlb=1` for every codec"))
DEPTHS = (1, 8, 24, 32)
FLOOR = {"load": "read floor", "save": "write floor", "load-memory": "read floor", "save-memory": "write floor"}


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def figure(values):
    middle = statistics.median(values)
    low, high = quartiles(values)
    spread = (high - low) / 2 / middle * 100 if middle > 0 else 0
    digits = 2 if middle < 10 else 1 if middle < 100 else 0
    return f"{middle:.{digits}f} ±{spread:.0f}%"


class Results:
    def __init__(self, directory):
        self.times = collections.defaultdict(list)  # (pages, op, depth, codec) -> ms of every round
        self.per_run = collections.defaultdict(list)  # (run, pages, op, depth, codec) -> ms
        self.work = {}  # (op, depth, codec) -> work
        self.runs = set()
        self.rounds = collections.Counter()
        with open(os.path.join(directory, "rounds.tsv"), newline="") as stream:
            for run, round_number, pages, op, depth, codec, work, ms in csv.reader(stream, delimiter="\t"):
                key = (pages, op, int(depth), codec)
                self.times[key].append(float(ms))
                self.per_run[(run,) + key].append(float(ms))
                self.work[(op, int(depth), codec)] = work
                self.runs.add(run)
                self.rounds[(run, pages)] = max(self.rounds[(run, pages)], int(round_number))
        self.memory = collections.defaultdict(dict)  # run -> (op, depth, codec, what) -> value
        path = os.path.join(directory, "memory.tsv")
        if os.path.exists(path):
            with open(path, newline="") as stream:
                for run, op, depth, codec, what, value in csv.reader(stream, delimiter="\t"):
                    self.memory[run][(op, int(depth), codec, what)] = float(value)
        self.runs = sorted(self.runs, key=int)

    def has(self, pages, op, depth, codec):
        return (pages, op, depth, codec) in self.times

    def median(self, pages, op, depth, codec, run=None):
        values = self.per_run[(run, pages, op, depth, codec)] if run else self.times[(pages, op, depth, codec)]
        return statistics.median(values) if values else None

    def ratio(self, run, pages, own, other):
        a = self.median(pages, *own, run=run)
        b = self.median(pages, *other, run=run)
        return a / b if a is not None and b else None

    def same_work_peers(self, pages, op, depth):
        return [p for p in PEERS if self.has(pages, op, depth, p) and self.work.get((op, depth, p)) == "same"]


def cell(results, pages, op, depth, codec):
    if not results.has(pages, op, depth, codec):
        return "–"
    text = figure(results.times[(pages, op, depth, codec)])
    work = results.work.get((op, depth, codec), "same")
    if work == "keeps-indices":
        text += " †"
    elif work.startswith("writes-"):
        text += f" ‡{work.split('-')[1]}"
    return text


def times_tables(results, out):
    present = [p for p in PEERS if any(results.has(pg, op, d, p) for pg, _ in PAGES
                                       for op in ("load", "save") for d in DEPTHS)]
    for pages, title in PAGES:
        if not any(k[0] == pages for k in results.times):
            continue
        out.append(f"\n**Load and save, ms, {title}**\n")
        out.append("| | Vellumar | floor | " + " | ".join(present) + " |")
        out.append("|---|" + "---:|" * (2 + len(present)))
        for op in ("load", "save"):
            for depth in DEPTHS:
                row = [f"{op} {depth}", cell(results, pages, op, depth, "Vellumar"),
                       cell(results, pages, op, depth, FLOOR[op])]
                row += [cell(results, pages, op, depth, p) for p in present]
                out.append("| " + " | ".join(row) + " |")
    out.append("\n† keeps the file's palette indices instead of colours: less work, not a target. "
               "‡N writes N bits instead: other work, not a target. – not offered. "
               "Floors: load, one `fread` of the file plus the first touch of a fresh 4-byte-a-pixel grid; "
               "save, one `fwrite` of the same bytes to a new file.")


def other_table(results, out):
    pages = "user"
    out.append("\n**Bytes in memory, the copy floor and the conversion, ms, as a user gets it**\n")
    out.append("| | Vellumar | floor | ratio |")
    out.append("|---|---:|---:|---:|")
    for op in ("load-memory", "save-memory"):
        for depth in DEPTHS:
            if not results.has(pages, op, depth, "Vellumar"):
                continue
            ratios = [results.ratio(r, pages, (op, depth, "Vellumar"), (op, depth, FLOOR[op])) for r in results.runs]
            out.append(f"| {op} {depth} | {cell(results, pages, op, depth, 'Vellumar')} | "
                       f"{cell(results, pages, op, depth, FLOOR[op])} | {ratio_range(ratios)} |")
    if results.has(pages, "copy", 0, "copy floor"):
        out.append(f"| copy floor: one warm `memcpy` of the grid's 64 MiB | | "
                   f"{cell(results, pages, 'copy', 0, 'copy floor')} | |")
    if results.has(pages, "convert", 0, "quorvel"):
        ratios = [results.ratio(r, pages, ("convert", 0, "quorvel"), ("convert", 0, "cp")) for r in results.runs]
        out.append("| conversion 256 x 256 (floor: `cp` of its output) | "
                   f"{cell(results, pages, 'convert', 0, 'quorvel')} | "
                   f"{cell(results, pages, 'convert', 0, 'cp')} | {ratio_range(ratios)} |")


TWO_THREADS = "Vellumar, 2 threads"


def threads_table(results, out):
    pages = "user"
    depths = [d for d in DEPTHS if results.has(pages, "save", d, TWO_THREADS)]
    if not depths:
        return
    out.append("\n**Save on the calling thread alone, and with a worker (`SaveOptions{.threads = 2}`), "
               "ms, as a user gets it**\n")
    out.append("| | one thread | two threads | two ÷ one | processor time, one thread | "
               "processor time, two threads | two ÷ one |")
    out.append("|---|---:|---:|---:|---:|---:|---:|")
    for depth in depths:
        row = [f"save {depth}"]
        for op in ("save", "save-processor"):
            ratios = [results.ratio(r, pages, (op, depth, TWO_THREADS), (op, depth, "Vellumar")) for r in results.runs]
            row += [cell(results, pages, op, depth, "Vellumar"), cell(results, pages, op, depth, TWO_THREADS),
                    ratio_range(ratios)]
        out.append("| " + " | ".join(row) + " |")
    out.append("\nProcessor time: of every thread of the process, while the save ran. "
               "The ratios are those of each run's medians, from the lowest run's to the highest's.")


def ratio_range(ratios):
    ratios = [r for r in ratios if r is not None]
    if not ratios:
        return "–"
    low, high = min(ratios), max(ratios)
    return f"{low:.2f}" if f"{low:.2f}" == f"{high:.2f}" else f"{low:.2f}–{high:.2f}"


def targets_table(results, out):
    runs = results.runs
    out.append("\n**Targets**, each a ratio within one run, of that run's medians\n")
    out.append("| target | limit | " + " | ".join(f"run {r}" for r in runs) + " | |")
    out.append("|---|---:|" + "---:|" * len(runs) + "---|")

    def row(label, limit_text, values, meets):
        shown = [f"{v:.2f}" if v is not None else "–" for v in values]
        known = [v for v in values if v is not None]
        if not known:
            return
        met = sum(1 for v in known if meets(v))
        verdict = "met" if met == len(known) else f"**missed** ({len(known) - met} of {len(known)} runs)"
        out.append(f"| {label} | {limit_text} | " + " | ".join(shown) + f" | {verdict} |")

    for pages, title in PAGES:
        short = "user's pages" if pages == "user" else "hugetlb=1"
        for op in ("load", "save"):
            for depth in DEPTHS:
                peers = results.same_work_peers(pages, op, depth)
                if not peers:
                    continue
                values = []
                for r in runs:
                    mine = results.median(pages, op, depth, "Vellumar", run=r)
                    theirs = [results.median(pages, op, depth, p, run=r) for p in peers]
                    theirs = [t for t in theirs if t is not None]
                    values.append(mine / min(theirs) if mine is not None and theirs else None)
                row(f"{op} {depth} ÷ fastest peer doing the same work ({short})", "< 1", values, lambda v: v < 1)
    for pages, _ in PAGES[:1]:
        for depth in (24, 32):
            values = [results.ratio(r, pages, ("save", depth, "Vellumar"), ("save", depth, "write floor"))
                      for r in runs]
            row(f"save {depth} ÷ write floor", "≤ 1.2", values, lambda v: v <= 1.2)
        for depth, limit in ((1, 3.0), (8, 4.0)):
            values = [results.ratio(r, pages, ("save", depth, "Vellumar"), ("copy", 0, "copy floor")) for r in runs]
            row(f"save {depth} ÷ one warm `memcpy` of the grid", f"≤ {limit:.0f}", values,
                lambda v, limit=limit: v <= limit)
        for depth in (24, 32):
            values = [results.ratio(r, pages, ("load", depth, "Vellumar"), ("load", depth, "read floor")) for r in runs]
            row(f"load {depth} ÷ read floor", "≤ 1.3", values, lambda v: v <= 1.3)
        values = [results.ratio(r, pages, ("convert", 0, "quorvel"), ("convert", 0, "cp")) for r in runs]
        row("conversion ÷ `cp` of its output", "≤ 2.0", values, lambda v: v <= 2.0)
    values = [results.memory[r].get(("convert", 0, "quorvel", "peak MiB")) for r in runs]
    row("converter peak memory, MiB", "≤ 8", values, lambda v: v <= 8)
    values = [results.memory[r].get(("huge-row", 8, "Vellumar", "MiB beyond the grid")) for r in runs]
    padded = [results.memory[r].get(("huge-row", 8, "Vellumar", "padded row MiB")) for r in runs]
    limit = (padded[0] + 1) if padded and padded[0] is not None else None
    if limit is not None:
        row("load of 268,435,455 × 1 at 8 bits: MiB beyond its grid", f"≤ {limit:.0f}", values,
            lambda v: v <= limit)
    out.append("\nThe first rows compare Vellumar with the fastest peer present that does the same work "
               "at that depth (marks in the tables above); the floors are measured beside it in the same rounds.")


BEGIN = "<!-- tables from scripts/bench.sh: begin -->"
END = "<!-- tables from scripts/bench.sh: end -->"


def put_into(doc, tables):
    with open(doc) as stream:
        text = stream.read()
    if BEGIN not in text or END not in text:
        sys.exit(f"report.py: {doc} lacks the marker lines")
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(tables) as stream:
        new = stream.read().strip()
    with open(doc, "w") as stream:
        stream.write(f"{head}{BEGIN}\n\n{new}\n\n{END}{tail}")
    print(f"{doc}: tables replaced", file=sys.stderr)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--into":
        put_into(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) != 2:
        sys.exit("usage: report.py RESULTS_DIR | report.py --into DOC TABLES")
    directory = sys.argv[1]
    results = Results(directory)
    out = []
    rounds = sorted(set(results.rounds.values()))
    out.append(f"{len(results.runs)} run(s) of {', '.join(map(str, rounds))} interleaved rounds for each kind of "
               "pages; each figure the median of every round, ± half its interquartile range.\n")
    for name in ("state.txt", "notes.txt"):
        path = os.path.join(directory, name)
        if os.path.exists(path):
            with open(path) as stream:
                lines = [line.rstrip("\n") for line in stream if line.strip()]
            if lines:
                out.append("\n".join(f"    {line}" for line in lines) + "\n")
    times_tables(results, out)
    other_table(results, out)
    threads_table(results, out)
    targets_table(results, out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
