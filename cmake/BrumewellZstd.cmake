# libzstd as brumewell::zstd: the compressed release content the updater reads and the
# publisher writes. Found through the library's own CMake configuration, which Debian's
# libzstd-dev ships and scripts/windows-deps and scripts/linux-deps install; the static
# library where the build links its dependencies in, the shared one otherwise.
find_package(zstd 1.5 CONFIG REQUIRED)
add_library(brumewell_zstd INTERFACE)
add_library(brumewell::zstd ALIAS brumewell_zstd)
if(WIN32 OR BRUMEWELL_STATIC_DEPENDENCIES)
  target_link_libraries(brumewell_zstd INTERFACE zstd::libzstd_static)
else()
  target_link_libraries(brumewell_zstd INTERFACE zstd::libzstd_shared)
endif()
