"""Runs a build tree's test entries as CTest would and prints what each cost.

scripts/test-cost calls this. Every entry's command runs with its own
environment and working directory; its CPU is that of its whole process tree
(the X server and window manager a real-window entry starts included), taken
from the kernel's accounting of waited-for children. Entries marked
RUN_SERIAL run alone after the others, and entries that share a
RESOURCE_LOCK never side by side, as CTest runs them. The output of an
entry that fails is kept in <tree>/test-cost-output/<entry>.log, so the
failing case can be named without another run.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time


def entries(tree, pattern):
    listing = subprocess.run(
        ["ctest", "--test-dir", tree, "--show-only=json-v1"] + (["-R", pattern] if pattern else []),
        check=True, capture_output=True, text=True).stdout
    for test in json.loads(listing)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        yield {
            "name": test["name"],
            "command": test.get("command", []),
            "env": props.get("ENVIRONMENT", []),
            "cwd": props.get("WORKING_DIRECTORY", tree),
            "timeout": float(props.get("TIMEOUT", 300)),
            "skip": props.get("SKIP_RETURN_CODE"),
            "serial": bool(props.get("RUN_SERIAL", False)),
            "locks": set(props.get("RESOURCE_LOCK", [])),
            "cost": float(props.get("COST", 0)),
        }


def run(entry, kept):
    env = dict(os.environ)
    for item in entry["env"]:
        key, _, value = item.partition("=")
        env[key] = value
    start = time.monotonic()
    if not entry["command"]:
        return entry["name"], 0.0, 0.0, "not built"
    # Popen + wait4 on the child: the rusage covers the child and every
    # descendant it waited for.
    # The output goes to a file, not a pipe: nothing has to drain it while
    # the entry runs, and only a failure's is kept.
    output = tempfile.TemporaryFile()
    try:
        proc = subprocess.Popen(entry["command"], cwd=entry["cwd"], env=env,
                                stdout=output, stderr=subprocess.STDOUT,
                                start_new_session=True)
    except OSError as error:
        output.close()
        return entry["name"], 0.0, 0.0, f"failed({error.strerror})"
    deadline = start + entry["timeout"]
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            os.killpg(proc.pid, 9)
            _, status, usage = os.wait4(proc.pid, 0)
            break
        time.sleep(0.05)
    code = proc.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    outcome = "ok" if code == 0 else ("skipped" if entry["skip"] is not None and code == int(entry["skip"]) else f"failed({code})")
    if outcome.startswith("failed"):
        os.makedirs(kept, exist_ok=True)
        output.seek(0)
        with open(os.path.join(kept, entry["name"].replace("/", "_") + ".log"), "wb") as log:
            shutil.copyfileobj(output, log)
    output.close()
    return entry["name"], wall, usage.ru_utime + usage.ru_stime, outcome


def run_all(todo, jobs, kept):
    """Runs the entries `jobs` at a time, costliest first; a free worker takes
    the first entry none of whose locks another running entry holds."""
    pending, held, results = list(todo), set(), []
    ready = threading.Condition()

    def worker():
        while True:
            with ready:
                while True:
                    if not pending:
                        return
                    entry = next((e for e in pending if not e["locks"] & held), None)
                    if entry:
                        break
                    ready.wait()
                pending.remove(entry)
                held.update(entry["locks"])
            result = run(entry, kept)
            with ready:
                held.difference_update(entry["locks"])
                results.append(result)
                ready.notify_all()

    workers = [threading.Thread(target=worker) for _ in range(jobs)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return results


def main():
    tree, jobs, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    pattern = sys.argv[4] if len(sys.argv) > 4 else ""
    todo = sorted(entries(tree, pattern), key=lambda e: -e["cost"])
    # A previous run's logs would name failures this run did not have.
    kept = os.path.join(tree, "test-cost-output")
    shutil.rmtree(kept, ignore_errors=True)
    started = time.monotonic()
    results = run_all([e for e in todo if not e["serial"]], jobs, kept)
    results += [run(e, kept) for e in todo if e["serial"]]
    total_wall = time.monotonic() - started
    print(f"{len(results)} entries, {total_wall:.1f} s wall, {sum(r[2] for r in results):.1f} CPU s, {jobs} at a time")
    for title, key in (("CPU", 2), ("wall", 1)):
        print(f"\nheaviest {top} by {title} (wall s, CPU s):")
        for name, wall, cpu, outcome in sorted(results, key=lambda r: -r[key])[:top]:
            print(f"  {wall:7.1f} {cpu:7.1f}  {name}{'' if outcome == 'ok' else '  ' + outcome}")
    failed = [r[0] for r in results if r[3].startswith("failed")]
    if failed:
        print("\nfailed: " + " ".join(failed))
        print(f"their output: {kept}/")
    with open(os.path.join(tree, "test-cost.tsv"), "w") as out:
        for name, wall, cpu, outcome in results:
            out.write(f"{name}\t{wall:.2f}\t{cpu:.2f}\t{outcome}\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
