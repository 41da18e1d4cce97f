#!/bin/bash
# The whole-process comparison: a check of the synthetic institution against
# the floor (inflating and parsing every sheet) and two peers, in one run.
#
#   bench/compare.sh [BUILD_DIR] [REPETITIONS]
#
# BUILD_DIR (default: build-bench) must be configured with -DTALLYSCOPE_BENCH=ON
# and hold bench_make_institution, bench_floor_read, bench_floor_keep and
# tallyscope. Per repetition the five commands run one after another, so that
# a busy machine slows them alike, and the medians are quoted:
#   floor        bench_floor_read over the institution's workbooks
#   floorkeep    bench_floor_keep: the floor, then every value written once into
#                an encrypted database in one transaction, two keys derived
#                ("the floor with keeping": the least a check that keeps every
#                value can cost)
#   check        tallyscope check --folder over them, default answers, a fresh home
#   libreoffice  soffice --headless --convert-to csv of the same workbooks
#   openpyxl     Debian's python3 reading every cell with openpyxl (read-only)
# Then the check of the large workbook alone gives the peak memory, and one
# more check of the institution under strace counts its disk syncs (fsync and
# fdatasync, the child processes included) per workbook.
# The ratios are of CPU time (RATIO_BASIS=wall for wall time). The last line reads:
#   check/floor=<x> check/floorkeep=<y> syncs/workbook=<s> libreoffice/check=<z> openpyxl/check=<w> peakMiB=<m>
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
reps=${2:-5}
[[ $build = /* ]] || build=$root/$build
for tool in bin/bench_make_institution bin/bench_floor_read bin/bench_floor_keep bin/tallyscope; do
  [[ -x $build/$tool ]] || { echo "compare.sh: $build/$tool is missing (build with -DTALLYSCOPE_BENCH=ON)" >&2; exit 2; }
done
python=/usr/bin/python3  # Debian's, which has openpyxl
command -v soffice >/dev/null || { echo "compare.sh: soffice is not installed" >&2; exit 2; }
command -v strace >/dev/null || { echo "compare.sh: strace is not installed (scripts/setup.sh --test)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tallyscope-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bin/bench_make_institution" --out "$work/inst" >"$work/inst.txt"
"$build/bin/bench_make_institution" --out "$work/large" --large >"$work/large.txt"
echo "institution: $(cat "$work/inst.txt")"
echo "large:       $(cat "$work/large.txt")"
"$build/bin/tallyscope" init "$work/home" --rules "$work/inst/rules.sql" >/dev/null
"$build/bin/tallyscope" init "$work/home-large" --rules "$work/large/rules.sql" >/dev/null

cat >"$work/openpyxl_read.py" <<'EOF'
import sys
import openpyxl
cells = 0
for name in sys.argv[1:]:
    wb = openpyxl.load_workbook(name, read_only=True, data_only=True)
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            cells += sum(1 for v in row if v is not None)
    wb.close()
print("cells=%d" % cells)
EOF

# The runner: alternates the commands, times each (wall and CPU of the child)
# and takes its peak resident size from wait4.
"$python" - "$work" "$build" "$reps" <<'EOF'
import glob, os, shutil, statistics, subprocess, sys, time

work, build, reps = sys.argv[1], sys.argv[2], int(sys.argv[3])
books = sorted(glob.glob(os.path.join(work, "inst", "workbooks", "*.xlsx")))
large = sorted(glob.glob(os.path.join(work, "large", "workbooks", "*.xlsx")))
profile = "file://" + os.path.join(work, "lo-profile")

def timed(argv, env=None):
    """Runs argv, its output discarded; returns (wall s, CPU s, peak MiB, exit code)."""
    t0 = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            fd = os.open(os.devnull, os.O_WRONLY)
            os.dup2(fd, 1)
            os.dup2(fd, 2)
            if env is not None:
                os.execve(argv[0], argv, env)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    _, status, ru = os.wait4(pid, 0)
    wall = time.perf_counter() - t0
    code = os.waitstatus_to_exitcode(status)
    return wall, ru.ru_utime + ru.ru_stime, ru.ru_maxrss / 1024.0, code

def fresh_home(template):
    home = os.path.join(work, "run-home")
    shutil.rmtree(home, ignore_errors=True)
    shutil.copytree(template, home)
    return home

def check(template, first):
    home = fresh_home(template)
    return timed([os.path.join(build, "bin", "tallyscope"), "check", "--home", home, "--folder", first])

soffice = shutil.which("soffice")
csv_out = os.path.join(work, "csv")
def libreoffice():
    shutil.rmtree(csv_out, ignore_errors=True)
    return timed([soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore", "--convert-to", "csv",
                  "--outdir", csv_out] + books)

commands = {
    "floor": lambda: timed([os.path.join(build, "bin", "bench_floor_read")] + books),
    "floorkeep": lambda: timed([os.path.join(build, "bin", "bench_floor_keep"), os.path.join(work, "floorkeep")] + books),
    "check": lambda: check(os.path.join(work, "home"), books[0]),
    "libreoffice": libreoffice,
    "openpyxl": lambda: timed(["/usr/bin/python3", os.path.join(work, "openpyxl_read.py")] + books),
}

# Warm-up: the file cache, LibreOffice's first start (its profile), and the
# proof that every command works and the check verifies every workbook.
for name, command in commands.items():
    wall, cpu, peak, code = command()
    if code != 0:
        print("compare.sh: %s failed (exit %d)" % (name, code), file=sys.stderr)
        sys.exit(1)
if len(glob.glob(os.path.join(csv_out, "*.csv"))) != len(books):
    print("compare.sh: LibreOffice did not convert every workbook", file=sys.stderr)
    sys.exit(1)

results = {name: [] for name in commands}
for rep in range(reps):
    for name, command in commands.items():
        results[name].append(command())

def med(name, i):
    return statistics.median(r[i] for r in results[name])

print("%d workbooks, %d repetitions, medians:" % (len(books), reps))
print("%-12s %9s %9s %9s" % ("command", "wall s", "cpu s", "peak MiB"))
for name in commands:
    print("%-12s %9.3f %9.3f %9.1f" % (name, med(name, 0), med(name, 1), med(name, 2)))

peaks = []
for rep in range(max(1, min(reps, 3))):
    wall, cpu, peak, code = check(os.path.join(work, "home-large"), large[0])
    if code != 0:
        print("compare.sh: the check of the large workbook failed (exit %d)" % code, file=sys.stderr)
        sys.exit(1)
    peaks.append((wall, peak))
print("large workbook check: wall %.3f s, peak %.1f MiB" % (statistics.median(p[0] for p in peaks),
                                                             max(p[1] for p in peaks)))

# The disk syncs of one check of the institution, counted by strace (its
# summary table: calls in the fourth column).
trace = os.path.join(work, "strace.txt")
home = fresh_home(os.path.join(work, "home"))
wall, cpu, peak, code = timed(["/usr/bin/strace", "-f", "-c", "-e", "trace=fdatasync,fsync", "-o", trace,
                               os.path.join(build, "bin", "tallyscope"), "check", "--home", home, "--folder", books[0]])
if code != 0:
    print("compare.sh: the check under strace failed (exit %d)" % code, file=sys.stderr)
    sys.exit(1)
syncs = 0
with open(trace) as f:
    for line in f:
        fields = line.split()
        if len(fields) >= 5 and fields[-1] in ("fsync", "fdatasync"):
            syncs += int(fields[3])
print("disk syncs of the check: %d for %d workbooks" % (syncs, len(books)))
# The ratios use CPU time (user + system of the command and the children it
# waited for) unless RATIO_BASIS=wall: on a shared machine wall time measures
# the other load as much as the command.
basis = 0 if os.environ.get("RATIO_BASIS") == "wall" else 1
floor, floorkeep, chk = med("floor", basis), med("floorkeep", basis), med("check", basis)
print("check wall / CPU: %.2f" % (med("check", 0) / med("check", 1)))
print("ratios of %s time" % ("wall" if basis == 0 else "CPU"))
print("check/floor=%.2f check/floorkeep=%.2f syncs/workbook=%.1f libreoffice/check=%.1f openpyxl/check=%.1f peakMiB=%.1f" %
      (chk / floor, chk / floorkeep, syncs / len(books), med("libreoffice", basis) / chk, med("openpyxl", basis) / chk,
       max(p[1] for p in peaks)))
EOF
