# Where an installed tree keeps its parts (GNUInstallDirs under any prefix). The programs find
# their data relative to their own folder, so these paths are relative to the prefix.
include(GNUInstallDirs)
set(ORVENA_APP_ID example.orvena.Orvena)
set(ORVENA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/orvena)
set(ORVENA_INSTALL_RESOURCEDIR ${ORVENA_INSTALL_DATADIR}/resources)
set(ORVENA_INSTALL_DEMODIR ${ORVENA_INSTALL_DATADIR}/demo)
# The same places seen from the programs' folder.
file(RELATIVE_PATH ORVENA_BIN_TO_RESOURCES /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ORVENA_INSTALL_RESOURCEDIR})
file(RELATIVE_PATH ORVENA_BIN_TO_DEMO /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ORVENA_INSTALL_DEMODIR})
# The sign-in web view's program, which only the app starts.
set(ORVENA_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/orvena)
file(RELATIVE_PATH ORVENA_BIN_TO_WEBVIEW /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ORVENA_INSTALL_HELPERDIR}/orvena-webview)
# Beside it, the sound player module, which the app loads once its window has shown.
file(RELATIVE_PATH ORVENA_BIN_TO_SOUND /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ORVENA_INSTALL_HELPERDIR}/orvena-sound.so)
