#!/usr/bin/env bash
# Installs, from Debian's packages, what Tallyscope needs on a Debian 12 machine.
#   scripts/setup.sh          what building and running need
#   scripts/setup.sh --package  also what making the Debian package needs
#                             (cpack -G DEB: dpkg-shlibdeps, file)
#   scripts/setup.sh --test   also the test peers (GoogleTest, Google Benchmark,
#                             nlohmann/json, libxlsxwriter, LibreOffice Calc,
#                             openpyxl, Xvfb, clang, Chromium, Node.js and
#                             the browser tests' npm packages, strace for the
#                             benchmarks' count of disk syncs, the locale
#                             sources for the tests in a decimal-comma
#                             locale) and what the
#                             package's test needs (desktop-file-utils, man-db,
#                             bash-completion)
# Idempotent: packages already present are not asked for again, and apt is not
# touched at all when everything is there.
set -euo pipefail

build_pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6svg6 qt6-translations-l10n
  libsqlcipher-dev sqlcipher
  libzip-dev zlib1g-dev libpugixml-dev
  libicu-dev
  libmdb3 mdbtools-dev libglib2.0-dev
  fonts-noto-cjk
  libcpp-httplib-dev libsodium-dev nlohmann-json3-dev
)
package_pkgs=(dpkg-dev file)
test_pkgs=(
  desktop-file-utils man-db bash-completion
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libxlsxwriter-dev
  libreoffice-calc-nogui
  python3 python3-openpyxl python3-xlrd
  xvfb xauth imagemagick
  clang libclang-rt-14-dev clang-format-14
  mdbtools
  chromium nodejs
  strace
  locales
)

want=("${build_pkgs[@]}")
case "${1:-}" in
  --test) want+=("${package_pkgs[@]}" "${test_pkgs[@]}") ;;
  --package) want+=("${package_pkgs[@]}") ;;
  "") ;;
  *)
    echo "usage: scripts/setup.sh [--test | --package]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Debian's nodejs comes without npm, which is its own package (a nodejs
# that brings its own npm conflicts with it).
if [[ "${1:-}" == "--test" ]] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi

# The browser tests' npm packages (puppeteer-core, which drives Debian's
# chromium and downloads no browser), exactly as the lock file has them.
npm_packages() {
  [[ "${1:-}" == "--test" ]] || return 0
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/web/browser"
  if [[ ! -d $dir/node_modules || $dir/package-lock.json -nt $dir/node_modules ]]; then
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
    echo "setup: installed the browser tests' npm packages"
  fi
}

if ((${#missing[@]} == 0)); then
  npm_packages "${1:-}"
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "setup: these packages are missing: ${missing[*]}" >&2
  echo "setup: run this script as root (or install them with apt-get)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: installed ${missing[*]}"
npm_packages "${1:-}"
