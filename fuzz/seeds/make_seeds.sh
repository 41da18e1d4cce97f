#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into fuzz/corpus: workbooks
# written by libxlsxwriter (fuzz/seeds/xlsx_seeds.c) and the same workbooks
# saved again by LibreOffice (as .xlsx and as .xls), the parts of each
# workbook, number formats and comma lists (make_seeds.py). The tip files,
# RTF documents and rule texts of the repository are added by scripts/fuzz.sh
# when it runs; fuzz/corpus holds only what is made here or written by hand.
set -euo pipefail
cd "$(dirname "$0")/../.."
corpus=fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$corpus/xlsx" "$corpus/xls"
cc -o "$work/xlsx_seeds" fuzz/seeds/xlsx_seeds.c $(pkg-config --cflags --libs xlsxwriter)
"$work/xlsx_seeds" "$corpus/xlsx"
profile="file://$work/lo-profile"
mkdir -p "$work/lo" "$work/xls"
soffice -env:UserInstallation="$profile" --headless --convert-to 'xlsx:Calc MS Excel 2007 XML' \
  --outdir "$work/lo" "$corpus"/xlsx/lxw_*.xlsx >/dev/null
soffice -env:UserInstallation="$profile" --headless --convert-to 'xls:MS Excel 97' \
  --outdir "$work/xls" "$corpus"/xlsx/lxw_*.xlsx >/dev/null
for f in "$work"/lo/lxw_*.xlsx; do cp "$f" "$corpus/xlsx/lo_$(basename "$f" | sed 's/^lxw_//')"; done
for f in "$work"/xls/lxw_*.xls; do cp "$f" "$corpus/xls/lo_$(basename "$f" | sed 's/^lxw_//')"; done
python3 fuzz/seeds/make_seeds.py "$corpus"
echo "seeds written to $corpus"
