# The board picture's generator for a cross build (see host_fontgen.cmake).
zabro_host_generator(ZABRO_BOARDGEN zabro_boardgen "Building the board picture's generator for this machine"
  SOURCES ${CMAKE_SOURCE_DIR}/tools/boardgen/boardgen.cpp ${CMAKE_SOURCE_DIR}/presentation/board_painting.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/presentation/board_painting.h ${CMAKE_SOURCE_DIR}/platform/graphics.h)
