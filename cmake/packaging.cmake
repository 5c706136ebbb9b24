# The Debian package: `cpack -G DEB` in the build folder writes orvena_<version>_<arch>.deb.
# Its library dependencies come from dpkg-shlibdeps; only what no program links is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvena)
set(CPACK_PACKAGE_VENDOR "Orvena Knowledge Ltd.")
set(CPACK_PACKAGE_CONTACT "Orvena Knowledge Ltd. <contact@orvena.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "news and knowledge reader for pharma and biotech professionals")
set(CPACK_PACKAGE_DESCRIPTION
  "Orvena keeps up to three Insights, saved topic searches over news, science,
patient resources and jobs, and draws the stories each one finds as round
tiles on a zoomable, pannable knowledge map.

The package holds the app, its simulator (orvena-sim) and orvena-search, a
local search service with a demo corpus that the app starts when its edition
uses the local service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION news)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.orvena.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The app asks fontconfig for Calibri, which this font stands in for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-crosextra-carlito")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Only what `cmake --install` lays out, never the test or benchmark programs.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
