#!/usr/bin/env bash
# Builds Tallyscope as a machine without the test packages would, and the
# Debian package from that same build, then checks what a user gets:
#   1. a configure with the tests and benchmarks off finds none of their
#      packages (they are hidden from it) and still builds the programs and
#      the sample; one with the tests asked for and a test package missing
#      stops and names the Debian package to install;
#   2. `cmake --install` under a prefix of its own works from there;
#   3. the .deb, unpacked into a temporary root, runs: --version, init, a
#      check of the sample from another folder with and without --home, the
#      hand-over to the desktop program; its desktop entry, manual page and
#      bash completion hold up (desktop-file-validate, man, lexgrog, bash).
#
#   scripts/package-test.sh [BUILD_DIR]    (default: build-package)
# Called by scripts/test.sh; needs the packages of scripts/setup.sh --test.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${1:-build-package}
jobs=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "package-test: FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "package-test: ok: $*"; }

# --- The test packages, hidden -----------------------------------------------
# pkg-config sees every module of the machine but the test-only ones; CMake's
# package lookups of the test-only packages are switched off.
hidden_pc=(xlsxwriter)
hidden_cmake=(GTest benchmark)
mkdir -p "$work/pkgconfig"
IFS=: read -r -a pc_dirs <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_dirs[@]}"; do
  for pc in "$dir"/*.pc; do
    [[ -e $pc ]] || continue
    name=$(basename "$pc" .pc)
    [[ " ${hidden_pc[*]} " == *" $name "* ]] && continue
    [[ -e "$work/pkgconfig/$name.pc" ]] || ln -s "$pc" "$work/pkgconfig/$name.pc"
  done
done
without_tests=()
for p in "${hidden_cmake[@]}"; do without_tests+=("-DCMAKE_DISABLE_FIND_PACKAGE_$p=ON"); done

# --- 1. The run-time build: configure and build ------------------------------
if ! PKG_CONFIG_LIBDIR="$work/pkgconfig" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLYSCOPE_TESTS=OFF -DTALLYSCOPE_BENCH=OFF -DTALLYSCOPE_WERROR=ON -U 'CMAKE_DISABLE_FIND_PACKAGE_*' "${without_tests[@]}" \
  >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  echo "package-test: FAIL: the configure without tests needs a test package" >&2
  exit 1
fi
pass "configure with tests and benchmarks off, test packages hidden"
cmake --build "$build" -j"$jobs"
pass "build of the programs and the sample"

# Asking for the tests or benchmarks with one of their packages missing
# names the Debian package to install.
#   what is asked for, and the lookup hidden          the package the message must name
missing_cases=(
  "-DTALLYSCOPE_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON|libgtest-dev"
  "-DTALLYSCOPE_TESTS=ON pkg-config:xlsxwriter|libxlsxwriter-dev"
  "-DTALLYSCOPE_BENCH=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON|libbenchmark-dev"
)
for case in "${missing_cases[@]}"; do
  asked=${case%%|*}
  want=${case##*|}
  env=()
  args=()
  for word in $asked; do
    if [[ $word == pkg-config:* ]]; then
      env=("PKG_CONFIG_LIBDIR=$work/pkgconfig")
    else
      args+=("$word")
    fi
  done
  rm -rf "$work/needs-tests"
  if env "${env[@]}" cmake -S . -B "$work/needs-tests" -G Ninja -DTALLYSCOPE_GUI=OFF "${args[@]}" \
    >"$work/needs-tests.log" 2>&1; then
    fail "the configure with ($asked) went through"
  elif ! grep -q "apt-get install.*$want" "$work/needs-tests.log"; then
    cat "$work/needs-tests.log" >&2
    fail "the configure with ($asked) does not name $want"
  else
    pass "configure with ($asked): the message names $want"
  fi
done

# The sample, from the build, as scripts/run-sample.sh runs it.
cp -r "$build/sample-home" "$work/build-home"
status=0
"$build/bin/tallyscope" check --home "$work/build-home" --folder "$build/samples/faults/QTRV001001.xlsx" \
  >"$work/build-sample.out" 2>&1 || status=$?
if [[ $status -eq 1 ]] && grep -q "Failed" "$work/build-sample.out"; then
  pass "the sample's faults, checked from the build: exit 1"
else
  cat "$work/build-sample.out" >&2
  fail "the sample's faults, checked from the build: exit $status"
fi

# --- 2. cmake --install under a prefix of its own ----------------------------
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/tallyscope share/tallyscope/home/TIPOFDAY.TXT share/tallyscope/rules/schema.sql \
  share/tallyscope/rules/sample.sql share/doc/tallyscope/README.md share/man/man1/tallyscope.1.gz; do
  [[ -f "$work/prefix/$f" ]] || fail "cmake --install did not lay out $f"
done
if (cd "$work" && prefix/bin/tallyscope init "$work/prefix-home" --rules prefix/share/tallyscope/rules/sample.sql \
  >/dev/null) && cmp -s "$work/prefix-home/TIPOFDAY.TXT" data/home/TIPOFDAY.TXT 2>/dev/null; then
  pass "init from a cmake --install prefix lays out the home with the shipped files"
else
  fail "init from a cmake --install prefix"
fi

# --- 3. The Debian package ---------------------------------------------------
rm -f "$build"/tallyscope_*.deb
# CPack's archive writer needs a UTF-8 locale for the shipped Japanese file names.
(cd "$build" && LC_ALL=C.UTF-8 cpack -G DEB >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  echo "package-test: FAIL: cpack -G DEB" >&2
  exit 1
}
debs=("$build"/tallyscope_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || {
  echo "package-test: FAIL: no .deb in $build" >&2
  exit 1
}
pass "cpack -G DEB wrote $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
for p in libsqlcipher0 libzip4 libpugixml1v5 libicu72 libmdb3 libqt6widgets6 fonts-noto-cjk qt6-translations-l10n; do
  [[ ", $depends," == *", $p "* || ", $depends," == *", $p,"* ]] || fail "the package does not depend on $p (Depends: $depends)"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/tallyscope usr/bin/tallyscope-desktop usr/bin/tallyscope-calc usr/bin/tallyscope-memo; do
  [[ -x "$root/$f" ]] || fail "the package has no program $f"
done
for f in usr/share/tallyscope/home/前説.rtf usr/share/tallyscope/web/index.html usr/share/tallyscope/rules/schema.sql \
  usr/share/doc/tallyscope/README.md \
  usr/share/icons/hicolor/scalable/apps/tallyscope.svg usr/share/bash-completion/completions/tallyscope; do
  [[ -f "$root/$f" ]] || fail "the package has no $f"
done
missing_libs=$(ldd "$root"/usr/bin/tallyscope* | grep "not found" || true)
[[ -z $missing_libs ]] || fail "the installed programs miss libraries: $missing_libs"

# The installed program, run from a folder of its own, with a user's home.
user="$work/user"
mkdir -p "$user" "$work/elsewhere"
installed="$root/usr/bin/tallyscope"
run_installed() { (cd "$work/elsewhere" && HOME="$user" TALLYSCOPE_HOME='' "$installed" "$@"); }

version=$(run_installed --version) || true
[[ $version == "Tallyscope "[0-9]* ]] && pass "installed --version: $version" || fail "installed --version: '$version'"

if run_installed init "$user/tallyscope" --rules "$root/usr/share/tallyscope/rules/sample.sql" >/dev/null; then
  for f in VuzivarI.mdb UWYI555134.mdb; do
    [[ -f "$user/tallyscope/$f" ]] || fail "installed init made no $f"
  done
  for f in data/home/*; do
    cmp -s "$f" "$user/tallyscope/$(basename "$f")" || fail "installed init did not copy the shipped $(basename "$f")"
  done
  pass "installed init lays out ~/tallyscope with the shipped files"
else
  fail "installed init ~/tallyscope"
fi
run_installed init "$user/faults-home" --rules "$root/usr/share/tallyscope/rules/sample.sql" >/dev/null ||
  fail "installed init of a second home"

# No --home: the installed program's home is ~/tallyscope. The clean set
# is all Verified.
status=0
run_installed check --folder "$src/$build/samples/clean/QTRV001001.xlsx" >"$work/clean.out" 2>&1 || status=$?
if [[ $status -eq 0 ]] && grep -q "Verified" "$work/clean.out" && ! grep -q "Failed" "$work/clean.out"; then
  pass "installed check of the clean sample with the default home: exit 0"
else
  cat "$work/clean.out" >&2
  fail "installed check of the clean sample with the default home: exit $status"
fi
status=0
run_installed check --home "$user/faults-home" --folder --report "$work/report.html" \
  "$src/$build/samples/faults/QTRV001001.xlsx" >"$work/faults.out" 2>&1 || status=$?
if [[ $status -eq 1 ]] && grep -q "Failed" "$work/faults.out" && [[ -s "$work/report.html" ]]; then
  pass "installed check of the sample's faults with --home: exit 1, report written"
else
  cat "$work/faults.out" >&2
  fail "installed check of the sample's faults with --home: exit $status"
fi

# A program copied into a home folder takes that folder as its home.
run_installed init "$work/portable" --rules "$root/usr/share/tallyscope/rules/sample.sql" >/dev/null ||
  fail "installed init of a home for a copied program"
cp "$installed" "$work/portable/tallyscope"
status=0
(cd "$work/elsewhere" && HOME="$user" TALLYSCOPE_HOME='' "$work/portable/tallyscope" check \
  "$src/$build/samples/clean/QTRV001001.xlsx") >"$work/portable.out" 2>&1 || status=$?
if [[ $status -eq 0 ]] && [[ -n $(find "$work/portable" -newer "$work/portable/tallyscope" -name 'UWYI555134*.mdb') ]]; then
  pass "a program inside a home folder checks on that home"
else
  cat "$work/portable.out" >&2
  fail "a program inside a home folder: exit $status, or its home's results database untouched"
fi

# `tallyscope --home` hands over to the desktop program beside it; given no
# folder, the desktop program answers with its usage (exit 2) without a window.
status=0
(cd "$work/elsewhere" && QT_QPA_PLATFORM=offscreen "$installed" --home) >"$work/desktop.out" 2>&1 || status=$?
if [[ $status -eq 2 ]] && grep -q "Usage: tallyscope-desktop" "$work/desktop.out"; then
  pass "installed tallyscope hands over to the installed tallyscope-desktop"
else
  cat "$work/desktop.out" >&2
  fail "installed tallyscope --home: exit $status"
fi

# `tallyscope serve` finds the installed page files: the page is served.
serve_page=""
for port in $((20000 + RANDOM % 20000)) $((40000 + RANDOM % 20000)); do
  (cd "$work/elsewhere" && HOME="$user" TALLYSCOPE_HOME='' exec "$installed" serve --listen "127.0.0.1:$port") \
    2>"$work/serve.err" &
  serve_pid=$!
  for _ in $(seq 50); do
    grep -q "serving on" "$work/serve.err" && break
    kill -0 "$serve_pid" 2>/dev/null || break
    sleep 0.2
  done
  if grep -q "serving on" "$work/serve.err"; then
    serve_page=$(
      exec 3<>"/dev/tcp/127.0.0.1/$port"
      printf 'GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
      timeout 10 cat <&3
    ) || true
  fi
  kill "$serve_pid" 2>/dev/null || true
  wait "$serve_pid" 2>/dev/null || true
  [[ -n $serve_page ]] && break
done
if [[ $serve_page == "HTTP/1."?" 200"* && $serve_page == *"<html"* ]]; then
  pass "installed tallyscope serve serves the installed page"
else
  cat "$work/serve.err" >&2
  fail "installed tallyscope serve: no page (${serve_page:0:80})"
fi

# The desktop entry: valid, its program and icon in the package.
entry="$root/usr/share/applications/tallyscope.desktop"
if desktop-file-validate "$entry"; then
  pass "desktop-file-validate tallyscope.desktop"
else
  fail "desktop-file-validate tallyscope.desktop"
fi
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -x "$root/usr/bin/$exec_program" ]] || fail "the desktop entry starts '$exec_program', which the package lacks"
[[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "the desktop entry's icon '$icon' is not installed"

# The manual page: renders without warnings, has a whatis line, and names
# every command, option and exit status the program's own help gives. The
# page is UTF-8 (the home's Japanese file names): read it in a UTF-8 locale.
page="$root/usr/share/man/man1/tallyscope.1.gz"
if ! LC_ALL=C.UTF-8 MANWIDTH=200 man --warnings -l "$page" >"$work/man.txt" 2>"$work/man.err" || [[ -s "$work/man.err" ]]; then
  cat "$work/man.err" >&2
  fail "man -l tallyscope.1.gz warns"
fi
whatis=$(LC_ALL=C.UTF-8 lexgrog "$page" || true)
[[ $whatis == *'"tallyscope - '* ]] && pass "lexgrog: $whatis" || fail "lexgrog finds no whatis line: $whatis"
# groff may draw a hyphen as U+2010 or a minus sign: read them as '-'.
sed -i 's/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g' "$work/man.txt"
# The commands as `tallyscope --help` lists them ("check", "rules build"),
# and the options of every command's own --help.
help=$(run_installed --help)
mapfile -t commands < <(grep -oE 'tallyscope [a-z][a-z-]*( [a-z][a-z-]*)?' <<<"$help" | sed 's/^tallyscope //' | sort -u)
for command in $(printf '%s\n' "${commands[@]}" | cut -d' ' -f1 | sort -u); do
  help+=$'\n'$(run_installed "$command" --help 2>&1 || true)
done
mapfile -t options < <(grep -oE -- '(^|[ [(])--?[a-z][a-z0-9-]*' <<<"$help" | sed 's/^[ [(]//' | sort -u)
for word in "${options[@]}" "${commands[@]}"; do
  grep -qF -- "$word" "$work/man.txt" || fail "the manual page does not mention '$word'"
done
check_statuses=$(run_installed check --help | sed -n '/^Exit status/,$p' | grep -oE '(^|[:;] |Exit status: )[0-9]+' |
  grep -oE '[0-9]+' | sort -u)
man_statuses=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$work/man.txt" | sed -n '/^ *check$/,/^ *rules check$/p' |
  grep -oE '^ +[0-9]+  ' | tr -d ' ' | sort -u)
[[ -n $check_statuses ]] || fail "check --help gives no exit status"
for s in $check_statuses; do
  grep -qx "$s" <<<"$man_statuses" ||
    fail "check's exit status $s (check --help) is not in the manual page's [$(echo $man_statuses)]"
done
pass "the manual page covers ${#commands[@]} commands and ${#options[@]} options"

# Bash completion: commands, options of a command, rules' subcommands.
completion=/usr/share/bash-completion/bash_completion
if [[ ! -f $completion ]]; then
  fail "bash-completion is not installed (scripts/setup.sh --test)"
else
  #   command line (cursor at its end)   a word the completion must offer
  completion_cases=(
    "tallyscope ch|check"
    "tallyscope check --fo|--folder"
    "tallyscope check --home /tmp --rep|--report"
    "tallyscope rules im|import-mdb"
    "tallyscope rules import-mdb x.mdb y --jet|--jet3-charset"
    "tallyscope init x --ru|--rules"
    "tallyscope serve --lis|--listen"
    "tallyscope users add --pass|--password-stdin"
  )
  for case in "${completion_cases[@]}"; do
    line=${case%%|*}
    want=${case##*|}
    got=$(
      bash -c '
        source "$1"
        source "$2"
        read -r -a COMP_WORDS <<<"$3"
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$3
        COMP_POINT=${#COMP_LINE}
        _tallyscope tallyscope "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"
      ' _ "$completion" "$root/usr/share/bash-completion/completions/tallyscope" "$line"
    )
    grep -qxF -- "$want" <<<"$got" || fail "completing '$line' does not offer $want (got: $(echo $got))"
  done
  pass "bash completion of commands and options"
fi

if ((failures > 0)); then
  echo "package-test: $failures failure(s)" >&2
  exit 1
fi
echo "package-test: all passed"
