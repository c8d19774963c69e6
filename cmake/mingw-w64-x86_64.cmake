# Cross-compiles for 64-bit Windows with mingw-w64 (posix threads, for std::thread) against the
# static libraries scripts/windows-deps builds. Its prefix is keyed on scripts/windows-deps.lock
# exactly as the script computes it, unless BRUMEWELL_WINDOWS_DEPS names another one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT BRUMEWELL_WINDOWS_DEPS)
  set(BRUMEWELL_WINDOWS_DEPS "$ENV{BRUMEWELL_WINDOWS_DEPS}")
endif()
if(NOT BRUMEWELL_WINDOWS_DEPS)
  include("${CMAKE_CURRENT_LIST_DIR}/DepsCachePath.cmake")
  brumewell_deps_cache_path(windows-deps BRUMEWELL_WINDOWS_DEPS)
endif()
# try_compile projects read this file again; hand them the same prefix.
set(ENV{BRUMEWELL_WINDOWS_DEPS} "${BRUMEWELL_WINDOWS_DEPS}")

# Only the cross prefix and Debian's mingw zlib; never the host's libraries or headers.
set(CMAKE_FIND_ROOT_PATH "${BRUMEWELL_WINDOWS_DEPS}" /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${BRUMEWELL_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Static libraries only, so that the executables need no DLL beyond Windows' own: Debian's
# mingw zlib also ships an import library, which FindZLIB would otherwise prefer.
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)
set(Boost_INCLUDE_DIR "${BRUMEWELL_WINDOWS_DEPS}/headers" CACHE PATH "")
