# The tables kept in Redis (server/redis_store.cpp) and its test: hiredis
# from Debian (libhiredis-dev), driven by Boost.Asio's event loop.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)
find_package(Boost REQUIRED)
find_package(Threads REQUIRED)
add_library(zabro_redis_store STATIC server/redis_store.cpp)
target_include_directories(zabro_redis_store PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zabro_redis_store PUBLIC PkgConfig::HIREDIS Boost::headers Threads::Threads)
# The server, where it is built, takes its Redis store from here, not from
# its own list of server/ sources.
if(TARGET zabro-server)
  get_target_property(ZABRO_SERVER_SOURCES zabro-server SOURCES)
  list(FILTER ZABRO_SERVER_SOURCES EXCLUDE REGEX "/server/redis_store\\.cpp$")
  set_property(TARGET zabro-server PROPERTY SOURCES ${ZABRO_SERVER_SOURCES})
  target_link_libraries(zabro-server PRIVATE zabro_redis_store)
endif()
if(TARGET zabro_tests)
  target_link_libraries(zabro_tests PRIVATE zabro_redis_store)
endif()
if(TARGET zabro_bench)
  target_link_libraries(zabro_bench PRIVATE zabro_redis_store)
endif()
