"""Folds the probe's block log into runs: blocks with the same play state whose positions either
stand still or follow on from each other by the block length form one run."""
import csv
import sys


def runs(rows):
    run = None
    for row in rows:
        playing, has_time = row["playing"] == "1", row["has_time"] == "1"
        position, block = int(row["time_in_samples"]), int(row["block"])
        if run is not None and (playing, has_time) == (run["playing"], run["has_time"]):
            step = position - run["last"]
            moving = step != 0
            if step in (0, run["block"]) and run["moving"] in (None, moving):
                run.update(last=position, count=run["count"] + 1, moving=moving, block=block)
                continue
        if run is not None:
            yield run
        run = dict(playing=playing, has_time=has_time, first=position, last=position, count=1, moving=None,
                   block=block)
    if run is not None:
        yield run


def main(path):
    with open(path) as handle:
        for run in runs(csv.DictReader(handle)):
            state = "playing" if run["playing"] else "stopped"
            where = str(run["first"]) if run["first"] == run["last"] else f"{run['first']} .. {run['last']}"
            if not run["has_time"]:
                where = "no position"
            print(f"{run['count']:6d} blocks of {run['block']:5d}  {state:8s} {where}")


if __name__ == "__main__":
    main(sys.argv[1])
