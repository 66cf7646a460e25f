# The glyph shapes' generator for a cross build (see host_fontgen.cmake), with
# the fonts' data the font generator wrote for this build.
zabro_host_generator(ZABRO_GLYPHGEN zabro_glyphgen "Building the glyph shapes' generator for this machine"
  SOURCES ${CMAKE_SOURCE_DIR}/tools/glyphgen/glyphgen.cpp ${CMAKE_SOURCE_DIR}/platform/glyph_shapes.cpp
          ${ZABRO_FONT_DATA}
  DEPENDS ${CMAKE_SOURCE_DIR}/platform/glyph_shapes.h ${CMAKE_SOURCE_DIR}/platform/fonts.h)
