# Installation: bin/quorix with its cfg/ beside it (the utility finds cfg/ next to
# its own executable), the tools, a desktop entry and the icon. The package puts
# the program under /opt/quorix and the desktop entry and icon under /usr/share.
set(QUORIX_PACKAGE_PREFIX /opt/quorix)
set(QUORIX_SHARE_DIR ${CMAKE_INSTALL_DATADIR} CACHE STRING
    "Where the desktop entry and icon go (the package sets /usr/share)")

foreach(t quorix quorix-cli quorix-switch-sim quorix-ecf)
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION bin)
  endif()
endforeach()
if(TARGET quorix)
  install(FILES ${CMAKE_BINARY_DIR}/cfg/define.ecf DESTINATION bin/cfg)
  configure_file(${PROJECT_SOURCE_DIR}/src/res/quorix.desktop.in
                 ${CMAKE_BINARY_DIR}/quorix.desktop @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/quorix.desktop DESTINATION ${QUORIX_SHARE_DIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/src/res/icons/quorix.svg
          DESTINATION ${QUORIX_SHARE_DIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorix)
set(CPACK_PACKAGE_VENDOR "Quorix developers")
set(CPACK_PACKAGE_CONTACT "Quorix developers <dev@quorix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Discovers, watches and configures small managed Ethernet switches")
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUORIX_PACKAGE_PREFIX})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
