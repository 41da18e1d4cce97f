# The Debian package, made by CPack from the install rules:
#   cmake --build build && (cd build && LC_ALL=C.UTF-8 cpack -G DEB)
# writes build/tallyscope_<version>_<arch>.deb. The shared libraries the
# programs link give their dependencies (dpkg-shlibdeps); what the programs
# use without linking it is declared here.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME tallyscope)
set(CPACK_PACKAGE_VENDOR "Tallyscope")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checks a bank's settlement status report workbooks")
set(CPACK_PACKAGE_DESCRIPTION
    "Tallyscope checks a bank's settlement status report before it is submitted to the association: it opens each \
report workbook, makes sure it is this institution's report for this period, runs the rules of the association's \
rule database on every area of every sheet, lets the user review and correct the findings, and records and stamps \
the result. The desktop program (Qt) and a headless check for batch runs share one engine.")
set(CPACK_PACKAGE_CONTACT "Tallyscope maintainers <maintainers@example.org>" CACHE STRING "The package's maintainer")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, yet needed: the Japanese font of the windows, Qt's own Japanese
# texts, and Qt's SVG image plugin, as scripts/setup.sh installs them for running.
set(tallyscope_runtime_packages fonts-noto-cjk)
if(TALLYSCOPE_GUI)
  list(APPEND tallyscope_runtime_packages qt6-translations-l10n libqt6svg6)
endif()
list(JOIN tallyscope_runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The shell for the databases (sqlcipher) and bash completion are welcome.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlcipher")

include(CPack)
