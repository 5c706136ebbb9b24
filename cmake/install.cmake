# What `cmake --install` lays out under the prefix; the places are in cmake/installLayout.cmake.
# The programs find the rest of the tree relative to their own folder.
install(TARGETS orvena orvena-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orvena-webview RUNTIME DESTINATION ${ORVENA_INSTALL_HELPERDIR})
install(TARGETS orvena-sound LIBRARY DESTINATION ${ORVENA_INSTALL_HELPERDIR})
if(TARGET orvena-search)
  install(TARGETS orvena-search RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/demo/ DESTINATION ${ORVENA_INSTALL_DEMODIR}
          FILES_MATCHING PATTERN "*.jsonl")
endif()
if(TARGET orvena-social)
  # The stand-in social services, which the app starts when the edition keeps their hosts.
  install(TARGETS orvena-social RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/desktop/orvena-social.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The resource folder is also the build folder of resources/: only the pictures, the sound and
# the default state files go.
install(DIRECTORY ${ORVENA_RESOURCE_DIR}/ DESTINATION ${ORVENA_INSTALL_RESOURCEDIR}
        FILES_MATCHING PATTERN "*.png" PATTERN "*.wav" PATTERN "*.json" PATTERN "CMakeFiles" EXCLUDE)
# The built-in edition is compiled in; this copy shows the fields an --edition file can replace.
install(FILES ${PROJECT_SOURCE_DIR}/app/edition.json DESTINATION ${ORVENA_INSTALL_DATADIR})

install(FILES ${PROJECT_BINARY_DIR}/desktop/${ORVENA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/desktop/${ORVENA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_BINARY_DIR}/desktop/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/images/appIcon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ORVENA_APP_ID}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/debian/copyright ${PROJECT_BINARY_DIR}/desktop/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_BINARY_DIR}/desktop/orvena.1.gz ${PROJECT_BINARY_DIR}/desktop/orvena-sim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET orvena-search)
  install(FILES ${PROJECT_BINARY_DIR}/desktop/orvena-search.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
