# The board picture's generator for a cross build: compiled with this
# machine's own C++ compiler, since it runs here at build time.
set(ZABRO_BOARDGEN ${CMAKE_BINARY_DIR}/host/zabro_boardgen)
add_custom_command(
  OUTPUT ${ZABRO_BOARDGEN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${ZABRO_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR}
          ${CMAKE_SOURCE_DIR}/tools/boardgen/boardgen.cpp ${CMAKE_SOURCE_DIR}/presentation/board_painting.cpp
          -o ${ZABRO_BOARDGEN}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/boardgen/boardgen.cpp ${CMAKE_SOURCE_DIR}/presentation/board_painting.cpp
          ${CMAKE_SOURCE_DIR}/presentation/board_painting.h ${CMAKE_SOURCE_DIR}/platform/graphics.h
  COMMENT "Building the board picture's generator for this machine"
  VERBATIM)
