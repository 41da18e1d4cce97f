#!/bin/sh
# A walk through the desktop program on the bundled sample, played with
# xdotool under Xvfb (a demonstration, not a test: it paces itself with
# pauses and clicks where the windows lie without a window manager).
#
#   xvfb-run -a -s "-screen 0 1280x800x24" tests/gui_review/desktop_walkthrough.sh BUILD OUT
#
# BUILD is a build folder with tallyscope-desktop and the sample; OUT
# receives copies of the home and the workbooks, a screenshot after each
# step (step-N.png) and, at the end, the corrected cell and the stamp of the
# saved workbook as openpyxl reads them ("6080 Verified001"), and the
# findings report saved beside the workbook.
#
# Steps: the menu's check button; the workbook QTRV002001.xlsx of the faults
# set typed into the open-file dialog; "一枚だけチェックする"; OK to the error
# question; a double-click on 経常収益/当期 (D18) opens the detail with its
# reference value 6,080; "表示終了"; 6080 typed into the correction box and
# "データ訂正実行"; the area checks again clean ("提出可能です"); the status
# list shows the table Verified; "はい" saves the workbook; the proposed name
# of the findings report is accepted.
set -eu
build=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/home" "$out/books"
cp -r "$build/sample-home" "$out/home"
cp -r "$build/samples/faults" "$out/books"

"$build/bin/tallyscope-desktop" --home "$out/home" > "$out/desktop.log" 2>&1 &
pid=$!
n=0
shot() { n=$((n + 1)); sleep "$1"; import -window root "$out/step-$n.png"; }
click() { xdotool mousemove "$1" "$2" click 1; }

shot 4                                   # the menu
click 878 105; shot 2                    # チェック開始: the open-file dialog
xdotool type --delay 20 "$out/books/QTRV002001.xlsx"; xdotool key Return; shot 3   # Form7
click 444 215; shot 3                    # 一枚だけチェックする: the error question over the workbook window
xdotool key Return; shot 3               # OK: the error list
xdotool mousemove 228 72 click --repeat 2 --delay 80 1; shot 2   # the detail of D18
click 148 236; sleep 1                   # 表示終了
click 325 390; xdotool key ctrl+a; xdotool type --delay 30 6080
click 600 390; shot 3                    # データ訂正実行: checked again, no errors
xdotool key Return; shot 3               # the checked-status list
click 966 536; shot 2                    # 表示の終了: the save question
xdotool key Return; shot 3               # はい: the findings report's save dialog
xdotool key Return; sleep 3              # the proposed name
if kill -0 "$pid" 2>/dev/null; then
  echo "the program is still running; see $out/step-*.png" >&2
  kill "$pid"
  exit 1
fi
/usr/bin/python3 -c "import openpyxl, sys; ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]; print(ws['D18'].value, ws['A15'].value)" \
  "$out/books/QTRV002001.xlsx"
ls -l "$out/books/チェック結果報告書.html"
