# Finding what Tallyscope builds on, and saying which Debian package to
# install when something is missing.
#
#   tallyscope_require_pkg_config(<prefix> MODULES <module>... FOR <what> DEBIAN <package>...)
#   tallyscope_require_package(<find_package arguments>... FOR <what> DEBIAN <package>...)
#
# <what> is "build" (the programs themselves), "tests", "benchmarks" or
# "desktop" (the Qt desktop program); it chooses the hint: the option that
# turns the part off, and which setup step installs its packages. Both are
# macros, so the variables the lookups set stay in the caller's scope.

function(tallyscope_missing what name debian)
  list(JOIN debian " " packages)
  set(part "the ${what}")
  if(what STREQUAL "tests")
    set(hint "scripts/setup.sh --test installs every test package; or configure with -DTALLYSCOPE_TESTS=OFF")
  elseif(what STREQUAL "benchmarks")
    set(hint "scripts/setup.sh --test installs them; or configure with -DTALLYSCOPE_BENCH=OFF")
  elseif(what STREQUAL "desktop")
    set(part "the desktop program")
    set(hint "scripts/setup.sh installs them; or configure with -DTALLYSCOPE_GUI=OFF for the headless program alone")
  else()
    set(part "Tallyscope")
    set(hint "scripts/setup.sh installs everything building needs")
  endif()
  message(FATAL_ERROR
    "${name} was not found; building ${part} needs it.\n"
    "Install the Debian package(s): apt-get install ${packages}\n"
    "(${hint})")
endfunction()

macro(tallyscope_require_pkg_config prefix)
  cmake_parse_arguments(_ts_req "" "FOR" "MODULES;DEBIAN" ${ARGN})
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${_ts_req_MODULES})
  if(NOT ${prefix}_FOUND)
    tallyscope_missing("${_ts_req_FOR}" "The pkg-config module(s) ${_ts_req_MODULES}" "${_ts_req_DEBIAN}")
  endif()
endmacro()

macro(tallyscope_require_package name)
  cmake_parse_arguments(_ts_req "" "FOR" "DEBIAN" ${ARGN})
  find_package(${name} ${_ts_req_UNPARSED_ARGUMENTS} QUIET)
  if(NOT ${name}_FOUND)
    tallyscope_missing("${_ts_req_FOR}" "The CMake package ${name}" "${_ts_req_DEBIAN}")
  endif()
endmacro()
