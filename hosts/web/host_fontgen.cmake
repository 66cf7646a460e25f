# The generators that run at build time are built for this machine, with its
# own C++ compiler, not for the browser.
find_program(ZABRO_HOST_CXX NAMES g++ c++ clang++ REQUIRED)

# zabro_host_generator(VARIABLE NAME COMMENT SOURCES ... [DEPENDS ...] [LIBRARIES ...]):
# builds host/NAME from the sources and sets VARIABLE to its path.
function(zabro_host_generator variable name comment)
  cmake_parse_arguments(PARSE_ARGV 3 GEN "" "" "SOURCES;DEPENDS;LIBRARIES")
  set(generator ${CMAKE_BINARY_DIR}/host/${name})
  add_custom_command(
    OUTPUT ${generator}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${ZABRO_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR} ${GEN_SOURCES} ${GEN_LIBRARIES} -o ${generator}
    DEPENDS ${GEN_SOURCES} ${GEN_DEPENDS}
    COMMENT "${comment}"
    VERBATIM)
  set(${variable} ${generator} PARENT_SCOPE)
endfunction()

zabro_host_generator(ZABRO_FONTGEN zabro_fontgen "Building the font generator for this machine"
  SOURCES ${CMAKE_SOURCE_DIR}/tools/fontgen/fontgen.cpp
  LIBRARIES -lz)
