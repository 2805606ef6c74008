#!/usr/bin/env bash
# compare_forms.sh [release-build-dir] [repetitions]
# Times the form-file conversion in both directions beside the Free Pascal
# class library's converter (tests/fixtures/make/formconv.pas, built with fpc)
# on the same files in the same run: a generated form text of about 15 MB and
# the binary form fpc makes of it. Both sides convert in memory, repeatedly
# (fpc the given number of times, the suite for at least a second);
# the figures are MB of input per second of wall time. Fails when the suite is
# below 50 MB/s (binary to text) or 30 MB/s (text to binary), or slower than fpc.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
reps=${2:-10}
bench="$build/bench/files/files_form_bench"
[ -x "$bench" ] || { echo "no $bench: build the files_form_bench target first" >&2; exit 2; }
command -v fpc >/dev/null || { echo "fpc is missing (Debian fp-compiler)" >&2; exit 2; }
work="$build/bench-forms"
mkdir -p "$work"
fpc -O2 -v0 -FE"$work" "$root/tests/fixtures/make/formconv.pas" >/dev/null
python3 - "$work/form.txt" <<'PY'
import sys
out = ["object MainForm: TMainForm", "  Caption = 'Generated form'", "  ClientWidth = 1024"]
for p in range(12000):
    out += [f"  object Panel{p}: TPanel", f"    Left = {p % 7 * 40}", f"    Top = {p * 3}", "    Width = 300",
            "    Font.Style = [fsBold, fsItalic]", "    Ratio = 0.75", "    Align = alTop",
            "    Hint = 'A hint long enough to be wrapped over two lines of the form text, '#13#10'surely'",
            "    Columns = <", "      item", "        Title = 'Name'", "        Width = 120", "      end",
            "      item", "        Title = 'Value'", "        Width = 80", "      end>",
            "    Lines.Strings = (", "      'first line'", "      'second line')", "    Glyph.Data = {"]
    out += ["      0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20"] * 3
    out += ["      0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20}"]
    for e in range(4):
        out += [f"    object Edit{p}_{e}: TEdit", f"      Left = {e * 70}", f"      Text = 'value {e}'",
                f"      TabOrder = {e}", "      Visible = True", "    end"]
    out += ["  end"]
out += ["end"]
open(sys.argv[1], "w", newline="").write("\r\n".join(out) + "\r\n")
PY
"$work/formconv" t2b "$work/form.txt" "$work/form.bin"
text_mb=$(awk -v b="$(stat -c %s "$work/form.txt")" 'BEGIN { print b / 1e6 }')
bin_mb=$(awk -v b="$(stat -c %s "$work/form.bin")" 'BEGIN { print b / 1e6 }')

fpc_ms() { "$work/formconv" "$1" "$2" "$work/out.tmp" "$reps" 2>&1 >/dev/null | sed -n 's/^ms=//p'; }
fpc_b2t=$(fpc_ms b2t "$work/form.bin")
fpc_t2b=$(fpc_ms t2b "$work/form.txt")
ours=$("$bench" --form="$work/form.bin" --text="$work/form.txt" --benchmark_repetitions=1 \
  --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null)
# The real_time column (wall time per conversion, ms).
our_b2t=$(echo "$ours" | awk -F, '/BM_FormBinaryToText/ { print $3 }')
our_t2b=$(echo "$ours" | awk -F, '/BM_FormTextToBinary/ { print $3 }')
rate() { awk -v mb="$1" -v ms="$2" 'BEGIN { printf "%.0f", mb / (ms / 1000) }'; }
r_ob=$(rate "$bin_mb" "$our_b2t"); r_fb=$(rate "$bin_mb" "$(awk -v t="$fpc_b2t" -v n="$reps" 'BEGIN{print t/n}')")
r_ot=$(rate "$text_mb" "$our_t2b"); r_ft=$(rate "$text_mb" "$(awk -v t="$fpc_t2b" -v n="$reps" 'BEGIN{print t/n}')")
echo "form.bin $bin_mb MB, form.txt $text_mb MB, $reps conversions each:"
echo "  binary to text   suite $r_ob MB/s   fpc $r_fb MB/s"
echo "  text to binary   suite $r_ot MB/s   fpc $r_ft MB/s"
fail=0
[ "$r_ob" -ge 50 ] || { echo "binary to text below 50 MB/s" >&2; fail=1; }
[ "$r_ot" -ge 30 ] || { echo "text to binary below 30 MB/s" >&2; fail=1; }
[ "$r_ob" -ge "$r_fb" ] || { echo "binary to text slower than fpc" >&2; fail=1; }
[ "$r_ot" -ge "$r_ft" ] || { echo "text to binary slower than fpc" >&2; fail=1; }
exit $fail
