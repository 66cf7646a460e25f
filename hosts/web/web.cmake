# The game as a page, built with emcmake: index.html, index.js and
# index.wasm in web/ under the build folder, ready for any web server.
#
# The game's blocking loop runs unchanged: ASYNCIFY lets each wait hand the
# page back to the browser and resume later. It must see every indirect call
# (the waits are reached through the host's virtual functions), and it works
# with exceptions done the JavaScript way, not with wasm exceptions.
target_compile_options(zabro_platform PUBLIC -fexceptions)
# The standard library here lacks <source_location>.
target_include_directories(zabro_platform SYSTEM PUBLIC ${CMAKE_SOURCE_DIR}/hosts/web/compat)

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hosts/web/*.cpp)
# The page's entry point and journal shelf; the journals, their check and the
# resuming host are the window's own.
set(WEB_JOURNAL_SOURCES
  app/web_main.cpp app/web_journal.cpp app/web_pad.cpp app/page_pad.cpp app/journal.cpp app/journal_session.cpp app/journal_store.cpp app/replay_host.cpp
  app/resume.cpp app/resume_host.cpp hosts/headless/key_script.cpp
  app/web_online.cpp app/online_host.cpp app/online_game.cpp app/state_json.cpp online/protocol.cpp)
list(TRANSFORM WEB_JOURNAL_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
add_executable(zabro_web ${WEB_SOURCES} ${WEB_JOURNAL_SOURCES})
target_link_libraries(zabro_web PRIVATE zabro_computer zabro_game zabro_host_shared)
# The online table's messages are JSON: nlohmann-json's headers alone, from
# the system, without the rest of its include folder.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/online-include)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/online-include/nlohmann SYMBOLIC)
target_include_directories(zabro_web SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/online-include)
# The page's script for online play sits beside the page.
configure_file(${CMAKE_SOURCE_DIR}/hosts/web/online.js ${CMAKE_BINARY_DIR}/web/online.js COPYONLY)
set(ZABRO_WEB_SHELL ${CMAKE_SOURCE_DIR}/hosts/web/shell.html)
set_target_properties(zabro_web PROPERTIES
  OUTPUT_NAME index
  SUFFIX .html
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web
  LINK_DEPENDS "${ZABRO_WEB_SHELL};${CMAKE_SOURCE_DIR}/hosts/web/online.js")
target_link_options(zabro_web PRIVATE
  -fexceptions
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  -sEXPORTED_RUNTIME_METHODS=callMain,ccall
  -sALLOW_MEMORY_GROWTH
  -sENVIRONMENT=web
  -sMINIFY_HTML=0
  "SHELL:--shell-file ${ZABRO_WEB_SHELL}")
# The linker's JavaScript optimiser needs the acorn parser, which Debian
# installs outside node's own search path.
set(ZABRO_NODE_PATH /usr/share/nodejs CACHE PATH "Where node finds acorn for the web link")
set_target_properties(zabro_web PROPERTIES
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${ZABRO_NODE_PATH}")

# The page on every device: its key pad, the manifest and icons that let it
# be installed, and the service worker that keeps the build for offline
# play. The worker's cache is named by a hash of the build's files, so a new
# build is fetched whole into a cache of its own, never mixed with the old.
set(ZABRO_WEB_STATIC pad.js pad.css manifest.webmanifest)
zabro_host_generator(ZABRO_ICONGEN zabro_icongen "Building the icon generator for this machine"
  SOURCES ${CMAKE_SOURCE_DIR}/tools/icongen/icongen.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/hosts/window/icon_art.h ${CMAKE_SOURCE_DIR}/hosts/window/png_file.h
  LIBRARIES -lpng)
set(ZABRO_WEB_ICONS ${CMAKE_BINARY_DIR}/web/icons/192x192/apps/zabro.png
                    ${CMAKE_BINARY_DIR}/web/icons/512x512/apps/zabro.png)
add_custom_command(
  OUTPUT ${ZABRO_WEB_ICONS}
  COMMAND ${ZABRO_ICONGEN} ${CMAKE_BINARY_DIR}/web/icons 192 512
  DEPENDS ${ZABRO_ICONGEN}
  COMMENT "Drawing the page's icons"
  VERBATIM)
add_custom_target(zabro_web_icons DEPENDS ${ZABRO_WEB_ICONS})
add_dependencies(zabro_web zabro_web_icons)
list(TRANSFORM ZABRO_WEB_STATIC PREPEND ${CMAKE_SOURCE_DIR}/hosts/web/ OUTPUT_VARIABLE ZABRO_WEB_STATIC_SOURCES)
add_custom_command(TARGET zabro_web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZABRO_WEB_STATIC_SOURCES} ${CMAKE_BINARY_DIR}/web/
  COMMAND ${CMAKE_COMMAND} -DWEB=${CMAKE_BINARY_DIR}/web
          -DTEMPLATE=${CMAKE_SOURCE_DIR}/hosts/web/service_worker.js
          -P ${CMAKE_SOURCE_DIR}/hosts/web/service_worker.cmake
  VERBATIM)
set_property(TARGET zabro_web APPEND PROPERTY LINK_DEPENDS
  ${ZABRO_WEB_STATIC_SOURCES} ${CMAKE_SOURCE_DIR}/hosts/web/service_worker.js)
