# What `cmake --install` puts in place and what `cpack -G DEB` packs: the
# program, its man page, the desktop entry, the icons, the AppStream
# metainfo and the notes in share/doc/zabro.
include(GNUInstallDirs)
# Installing and packaging take what the build made and never build
# themselves: the package test packs while other tests run the programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(ZABRO_APPSTREAM_ID "org.example.zabro" CACHE STRING
    "AppStream id (reverse DNS of the game's home page)")
set(ZABRO_SCREENSHOT_URL "https://zabro.example.org/screenshots/board.png" CACHE STRING
    "Where the AppStream screenshot is published")
set(ZABRO_MAINTAINER "Zabro developers <zabro@example.org>" CACHE STRING
    "The package maintainer, name and address")
set(ZABRO_DATA_DIR ${CMAKE_BINARY_DIR}/data)

# The icons: the window's own icon drawn at every theme size.
find_package(PNG REQUIRED)
add_executable(zabro_icongen tools/icongen/icongen.cpp)
target_include_directories(zabro_icongen PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(zabro_icongen PRIVATE PNG::PNG)
set(ZABRO_ICON_SIZES 16 32 48 64 128 256)
set(ZABRO_ICONS)
foreach(size IN LISTS ZABRO_ICON_SIZES)
  list(APPEND ZABRO_ICONS ${ZABRO_DATA_DIR}/icons/${size}x${size}/apps/zabro.png)
endforeach()
add_custom_command(
  OUTPUT ${ZABRO_ICONS}
  COMMAND zabro_icongen ${ZABRO_DATA_DIR}/icons ${ZABRO_ICON_SIZES}
  DEPENDS zabro_icongen
  COMMENT "Drawing the icons"
  VERBATIM)

# The man page: the options from `zabro --help`, the keys and files by hand.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(FATAL_ERROR "help2man is needed for the man page (apt-get install help2man)")
endif()
set(ZABRO_MAN_PAGE ${ZABRO_DATA_DIR}/zabro.6.gz)
add_custom_command(
  OUTPUT ${ZABRO_MAN_PAGE}
  COMMAND ${HELP2MAN} --no-info --section 6 --source "Zabro ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}"
          --name "hot-seat board game for two to four players"
          --include ${CMAKE_SOURCE_DIR}/data/zabro.h2m
          --output ${ZABRO_DATA_DIR}/zabro.6 $<TARGET_FILE:zabro>
  COMMAND gzip -9nf ${ZABRO_DATA_DIR}/zabro.6
  DEPENDS zabro ${CMAKE_SOURCE_DIR}/data/zabro.h2m
  COMMENT "Making the man page from zabro --help"
  VERBATIM)

# The metainfo and the package's change log carry the version.
set(ZABRO_RELEASE ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})   # as zabro --version says
set(ZABRO_RELEASE_DATE 2026-12-18)
set(ZABRO_METAINFO ${ZABRO_DATA_DIR}/${ZABRO_APPSTREAM_ID}.metainfo.xml)
configure_file(data/zabro.metainfo.xml.in ${ZABRO_METAINFO} @ONLY)
set(ZABRO_PACKAGE_VERSION ${PROJECT_VERSION}-1)
set(ZABRO_CHANGELOG_DATE "Fri, 18 Dec 2026 00:00:00 +0000")
configure_file(data/changelog.Debian.in ${ZABRO_DATA_DIR}/changelog.Debian @ONLY)
set(ZABRO_CHANGELOG ${ZABRO_DATA_DIR}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${ZABRO_CHANGELOG}
  COMMAND gzip -9nkf ${ZABRO_DATA_DIR}/changelog.Debian
  DEPENDS ${ZABRO_DATA_DIR}/changelog.Debian
  VERBATIM)

add_custom_target(zabro_desktop_files ALL DEPENDS ${ZABRO_ICONS} ${ZABRO_MAN_PAGE} ${ZABRO_CHANGELOG})

# The program goes to bin/; Debian keeps games in /usr/games, so the package
# takes it from a component of its own that a plain install leaves out.
install(TARGETS zabro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(TARGETS zabro RUNTIME DESTINATION games COMPONENT debian_program EXCLUDE_FROM_ALL)
install(FILES ${ZABRO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT data)
install(FILES data/zabro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT data)
install(FILES ${ZABRO_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT data)
foreach(size IN LISTS ZABRO_ICON_SIZES)
  install(FILES ${ZABRO_DATA_DIR}/icons/${size}x${size}/apps/zabro.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT data)
endforeach()
install(FILES README.md data/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zabro COMPONENT data)
install(FILES ${ZABRO_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zabro
        COMPONENT debian_program EXCLUDE_FROM_ALL)

# The table server, where it is built: the program beside the game's, and a
# systemd unit, installed but not enabled (`systemctl enable --now
# zabro-server` runs a public server), with the page on several servers.
if(TARGET zabro-server)
  function(zabro_server_unit directory program doc)
    set(ZABRO_SERVER_PROGRAM ${program})
    set(ZABRO_SERVER_DOC ${doc})
    configure_file(${CMAKE_SOURCE_DIR}/data/zabro-server.service.in ${directory}/zabro-server.service @ONLY)
  endfunction()
  zabro_server_unit(${ZABRO_DATA_DIR}/program ${CMAKE_INSTALL_FULL_BINDIR}/zabro-server
                    ${CMAKE_INSTALL_FULL_DATADIR}/doc/zabro/online-redis.md)
  zabro_server_unit(${ZABRO_DATA_DIR}/debian /usr/games/zabro-server /usr/share/doc/zabro/online-redis.md)
  install(TARGETS zabro-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  install(TARGETS zabro-server RUNTIME DESTINATION games COMPONENT debian_program EXCLUDE_FROM_ALL)
  install(FILES ${ZABRO_DATA_DIR}/program/zabro-server.service DESTINATION lib/systemd/system
          COMPONENT program)
  install(FILES ${ZABRO_DATA_DIR}/debian/zabro-server.service DESTINATION lib/systemd/system
          COMPONENT debian_program EXCLUDE_FROM_ALL)
  install(FILES docs/online-redis.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zabro COMPONENT data)
endif()

# cpack -G DEB: the runtime libraries come from dpkg-shlibdeps, so the
# package asks for libsdl2-2.0-0 and friends, never the -dev packages.
set(CPACK_PACKAGE_NAME zabro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZABRO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hot-seat board game for two to four players")
set(CPACK_PACKAGE_DESCRIPTION "Two to four players at one keyboard race their four tokens each around a
60-square track, driven by a 45-card deck instead of dice, with slides,
bumps, exchanges, a split 7 and the ZABRO card.")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL data debian_program)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT TARGET zabro_window)
  # The program loads libpng for its screenshots when it writes one, so the
  # library scan does not see it; the window module, when built, links it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpng16-16")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-user-dirs)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
