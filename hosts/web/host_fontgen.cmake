# The font generator for a cross build: compiled with this machine's own C++
# compiler, since it runs here at build time, not in the browser.
find_program(ZABRO_HOST_CXX NAMES g++ c++ clang++ REQUIRED)
set(ZABRO_FONTGEN ${CMAKE_BINARY_DIR}/host/zabro_fontgen)
add_custom_command(
  OUTPUT ${ZABRO_FONTGEN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${ZABRO_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR}
          ${CMAKE_SOURCE_DIR}/tools/fontgen/fontgen.cpp -lz -o ${ZABRO_FONTGEN}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/fontgen/fontgen.cpp
  COMMENT "Building the font generator for this machine"
  VERBATIM)
