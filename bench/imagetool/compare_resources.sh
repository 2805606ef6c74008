#!/usr/bin/env bash
# compare_resources.sh [release-build-dir] [runs]
# Makes a library with 10,000 resources (llvm-rc, lld-link): RCDATA entries
# by name and by number, string tables and version information. Then lists
# its resources with imagor ("-lr -rsz") and with llvm-readobj
# --coff-resources, both in the same run, alternating, and compares the mean
# wall time per listing. Fails when imagor needs more than 50 ms, is slower
# than llvm-readobj, or the two count a different number of resources.
set -euo pipefail
default_runs=10
source "$(dirname "$0")/bench_setup.sh"
dll="$work/resources10k.dll"
if [ ! -f "$dll" ]; then
  python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
with open(f"{work}/resources.rc", "w") as rc:
    for i in range(4000):
        rc.write(f'RES_{i:05d} RCDATA {{ "named resource {i}", {i} }}\n')
    for i in range(5000):
        rc.write(f'{i + 1} RCDATA {{ "numbered resource {i}" }}\n')
    # 999 string blocks of 16 strings: 999 more resources.
    rc.write("STRINGTABLE\nBEGIN\n")
    for i in range(999 * 16):
        rc.write(f'  {i + 16} "string number {i}"\n')
    rc.write("END\n")
    rc.write('1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\n BLOCK "StringFileInfo"\n BEGIN\n  BLOCK "040904E4"\n'
             '  BEGIN\n   VALUE "CompanyName", "Bench"\n  END\n END\n BLOCK "VarFileInfo"\n BEGIN\n'
             '  VALUE "Translation", 0x409, 1252\n END\nEND\n')
PY
  echo 'int BenchEntry(void) { return 0; }' > "$work/resources.c"
  clang --target=i686-pc-windows-msvc -O1 -c -o "$work/resources.obj" "$work/resources.c"
  llvm-rc /fo "$work/resources.res" "$work/resources.rc"
  lld-link /machine:x86 /nodefaultlib /dll /noentry /out:"$dll" "$work/resources.obj" "$work/resources.res" >/dev/null
fi

listed=$("$imagor" -lr "$dll" | grep -c '^ *RVA:')
readobj_listed=$(llvm-readobj --coff-resources "$dll" | grep -c 'DataRVA:')
if [ "$listed" -ne 10000 ] || [ "$readobj_listed" -ne 10000 ]; then
  echo "resource counts differ: imagor $listed, llvm-readobj $readobj_listed (10000 expected)" >&2
  exit 1
fi

# Wall and processor time (user + system) of each run; on a loaded machine
# the wall time mostly measures the waiting, so the limits apply to the
# processor time and both are printed.
TIMEFORMAT='%3R %3U %3S'
measure() { { time "$@" >/dev/null 2>&1; } 2>&1; }
w_imagor=0; c_imagor=0; w_readobj=0; c_readobj=0
add() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }
for ((i = 0; i < runs; i++)); do
  read -r w u s < <(measure "$imagor" -lr -rsz "$dll")
  w_imagor=$(add "$w_imagor" "$w"); c_imagor=$(add "$c_imagor" "$(add "$u" "$s")")
  read -r w u s < <(measure llvm-readobj --coff-resources "$dll")
  w_readobj=$(add "$w_readobj" "$w"); c_readobj=$(add "$c_readobj" "$(add "$u" "$s")")
done
ms() { awk -v t="$1" -v n="$runs" 'BEGIN { printf "%.1f", t / n * 1000 }'; }
echo "resources10k.dll, 10000 resources, mean of $runs runs (wall / processor):"
echo "  imagor -lr -rsz               $(ms "$w_imagor") ms / $(ms "$c_imagor") ms"
echo "  llvm-readobj --coff-resources $(ms "$w_readobj") ms / $(ms "$c_readobj") ms"
fail=0
if awk -v t="$c_imagor" -v n="$runs" 'BEGIN { exit !(t / n > 0.050) }'; then echo "imagor needs more than 50 ms" >&2; fail=1; fi
if awk -v a="$c_imagor" -v b="$c_readobj" 'BEGIN { exit !(a > b) }'; then echo "imagor is slower than llvm-readobj" >&2; fail=1; fi
exit $fail
