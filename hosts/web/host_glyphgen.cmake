# The glyph shapes' generator for a cross build: compiled with this machine's
# own C++ compiler, since it runs here at build time, with the fonts' data
# the font generator wrote for this build.
set(ZABRO_GLYPHGEN ${CMAKE_BINARY_DIR}/host/zabro_glyphgen)
add_custom_command(
  OUTPUT ${ZABRO_GLYPHGEN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${ZABRO_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR}
          ${CMAKE_SOURCE_DIR}/tools/glyphgen/glyphgen.cpp ${CMAKE_SOURCE_DIR}/platform/glyph_shapes.cpp
          ${ZABRO_FONT_DATA} -o ${ZABRO_GLYPHGEN}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/glyphgen/glyphgen.cpp ${CMAKE_SOURCE_DIR}/platform/glyph_shapes.cpp
          ${CMAKE_SOURCE_DIR}/platform/glyph_shapes.h ${CMAKE_SOURCE_DIR}/platform/fonts.h ${ZABRO_FONT_DATA}
  COMMENT "Building the glyph shapes' generator for this machine"
  VERBATIM)
