# Installation: bin/quorix with its cfg/ beside it (the utility finds cfg/ next to
# its own executable), the tools, a desktop entry and the icons. The package puts
# the programs under /opt/quorix, the desktop entry, icons and documents under
# /usr/share and links to the users' programs in /usr/bin.
set(QUORIX_PACKAGE_PREFIX /opt/quorix)
set(QUORIX_SHARE_DIR ${CMAKE_INSTALL_DATADIR} CACHE STRING
    "Where the desktop entry, icons and documents go (the package sets /usr/share)")
set(QUORIX_BIN_LINK_DIR "" CACHE STRING
    "A folder on PATH that gets links to the installed programs (the package sets /usr/bin)")

# Every program the package installs; one not built is left out. The simulator is
# a test tool: installed beside the others, but given no link on PATH.
set(QUORIX_PROGRAMS quorix quorix-cli quorix-switch-sim quorix-ecf)
set(QUORIX_OFF_PATH quorix-switch-sim)

foreach(t ${QUORIX_PROGRAMS})
  if(NOT TARGET ${t})
    continue()
  endif()
  install(TARGETS ${t} RUNTIME DESTINATION bin)
  if(QUORIX_BIN_LINK_DIR AND NOT t IN_LIST QUORIX_OFF_PATH)
    set(link ${CMAKE_BINARY_DIR}/bin-links/${t})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin-links)
    file(CREATE_LINK ${QUORIX_PACKAGE_PREFIX}/bin/${t} ${link} SYMBOLIC)
    install(FILES ${link} DESTINATION ${QUORIX_BIN_LINK_DIR})
  endif()
endforeach()

if(TARGET quorix)
  install(FILES ${CMAKE_BINARY_DIR}/cfg/define.ecf DESTINATION bin/cfg)
  configure_file(${PROJECT_SOURCE_DIR}/src/res/quorix.desktop.in
                 ${CMAKE_BINARY_DIR}/quorix.desktop @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/quorix.desktop DESTINATION ${QUORIX_SHARE_DIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/src/res/icons/quorix.svg
          DESTINATION ${QUORIX_SHARE_DIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/src/res/icons/quorix-48.png
          DESTINATION ${QUORIX_SHARE_DIR}/icons/hicolor/48x48/apps RENAME quorix.png)
endif()

# The documents a Debian package carries: the copyright and the compressed change
# log (gzip -n: no name or time stamp, so the bytes are the same in every build).
find_program(QUORIX_GZIP gzip)
set(docdir ${QUORIX_SHARE_DIR}/doc/quorix)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${docdir})
# What Help > "Documentation" (F1) opens, with what it links: the command line's
# guide, the picture, the layers and the simulator's guide, beside it.
set(installed_readme ${CMAKE_BINARY_DIR}/doc/README.md)
add_custom_command(OUTPUT ${installed_readme}
                   COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md
                           -DOUT=${installed_readme} -P ${PROJECT_SOURCE_DIR}/cmake/doc_links.cmake
                   DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/doc_links.cmake
                   VERBATIM)
add_custom_target(quorix_installed_readme ALL DEPENDS ${installed_readme})
install(FILES ${installed_readme} ${PROJECT_SOURCE_DIR}/docs/cli.md
              ${PROJECT_SOURCE_DIR}/docs/quorix-demo.png ${PROJECT_SOURCE_DIR}/docs/architecture.md
        DESTINATION ${docdir})
install(FILES ${PROJECT_SOURCE_DIR}/tools/switch-sim/README.md DESTINATION ${docdir}
        RENAME switch-sim.md)
if(QUORIX_GZIP)
  set(changelog_gz ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
  add_custom_command(OUTPUT ${changelog_gz}
                     COMMAND ${QUORIX_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog_gz}
                     DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(quorix_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${docdir})
endif()
# quorix-cli serve as a service, disabled until an admin enables it; its options
# in a conffile; its documentation beside the copyright.
if(TARGET quorix-cli)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorix-serve.service
          DESTINATION /lib/systemd/system)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/serve.conf DESTINATION /etc/quorix)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/metrics.md DESTINATION ${docdir})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/monitoring DESTINATION ${docdir})
  # Its user and group, made on install; the maintainer scripts stop it on
  # removal, restart it on upgrade and clear its links and state on purge.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorix.sysusers DESTINATION /usr/lib/sysusers.d
          RENAME quorix.conf)
  file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "/etc/quorix/serve.conf\n")
  set(maintainer ${PROJECT_SOURCE_DIR}/packaging/maintainer)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles ${maintainer}/postinst
                                         ${maintainer}/prerm ${maintainer}/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(quorix_service_depends
      ", init-system-helpers (>= 1.54~), systemd | systemd-standalone-sysusers | systemd-sysusers")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${QUORIX_SHARE_DIR}/lintian/overrides RENAME quorix)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorix)
set(CPACK_PACKAGE_VENDOR "Quorix developers")
set(CPACK_PACKAGE_CONTACT "Quorix developers <dev@quorix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Discovers, watches and configures small managed Ethernet switches")
# CPack puts the summary above this text as the synopsis.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop utility for network administrators: it finds every small managed
switch on every network the computer is attached to, watches the ones put in
its Monitor List, changes their addresses, names and passwords, upgrades their
firmware by TFTP and opens their web pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUORIX_PACKAGE_PREFIX})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# "View log" and "Access web" hand the file or page to xdg-open; setcap gives the
# program the IGMP report's raw socket. A browser is only suggested, by name: the
# virtual www-browser let apt pick a text editor that provides it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils${quorix_service_depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firefox-esr | chromium")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
