# Builds the portable Linux executable: the compiler of a Debian 11 root (scripts/linux-deps),
# with that root as the system, so that the program needs no glibc newer than Debian 11's, and
# the static libraries built there. The root is keyed on scripts/linux-deps.lock exactly as
# the script computes it, unless BRUMEWELL_LINUX_ROOT names another one.
if(NOT BRUMEWELL_LINUX_ROOT)
  set(BRUMEWELL_LINUX_ROOT "$ENV{BRUMEWELL_LINUX_ROOT}")
endif()
if(NOT BRUMEWELL_LINUX_ROOT)
  include("${CMAKE_CURRENT_LIST_DIR}/DepsCachePath.cmake")
  brumewell_deps_cache_path(linux-deps _deps)
  set(BRUMEWELL_LINUX_ROOT "${_deps}/root")
endif()
if(NOT EXISTS "${BRUMEWELL_LINUX_ROOT}/usr/bin/x86_64-linux-gnu-g++-10")
  message(FATAL_ERROR "No build root at ${BRUMEWELL_LINUX_ROOT}: make it with scripts/linux-deps")
endif()
# try_compile projects read this file again; hand them the same root.
set(ENV{BRUMEWELL_LINUX_ROOT} "${BRUMEWELL_LINUX_ROOT}")

# The root's gcc runs on the build machine (its libraries are the build machine's gcc's); the
# build machine's binutils link.
set(CMAKE_SYSROOT "${BRUMEWELL_LINUX_ROOT}")
set(CMAKE_C_COMPILER "${BRUMEWELL_LINUX_ROOT}/usr/bin/x86_64-linux-gnu-gcc-10")
set(CMAKE_CXX_COMPILER "${BRUMEWELL_LINUX_ROOT}/usr/bin/x86_64-linux-gnu-g++-10")
# CMake would take the root's binutils from beside the compiler; they need the root's
# libraries and do not run here.
foreach(tool AR RANLIB NM OBJCOPY OBJDUMP READELF STRIP ADDR2LINE LINKER)
  string(TOLOWER "${tool}" name)
  if(tool STREQUAL "LINKER")
    set(name ld)
  endif()
  set(CMAKE_${tool} "/usr/bin/${name}" CACHE FILEPATH "")
endforeach()
set(CMAKE_C_COMPILER_AR /usr/bin/gcc-ar CACHE FILEPATH "")
set(CMAKE_CXX_COMPILER_AR /usr/bin/gcc-ar CACHE FILEPATH "")
set(CMAKE_C_COMPILER_RANLIB /usr/bin/gcc-ranlib CACHE FILEPATH "")
set(CMAKE_CXX_COMPILER_RANLIB /usr/bin/gcc-ranlib CACHE FILEPATH "")

# The libraries scripts/linux-deps built, inside the root, before the root's own.
set(BRUMEWELL_LINUX_DEPS /opt/brumewell-deps)
set(CMAKE_PREFIX_PATH "${BRUMEWELL_LINUX_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
    "${BRUMEWELL_LINUX_ROOT}${BRUMEWELL_LINUX_DEPS}/lib/pkgconfig:${BRUMEWELL_LINUX_ROOT}/usr/lib/x86_64-linux-gnu/pkgconfig:${BRUMEWELL_LINUX_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${BRUMEWELL_LINUX_ROOT}")

# Static, but for what a desktop supplies: glibc, the driver's OpenGL (libGL.so.1, which every
# desktop's driver package has, unlike libOpenGL.so.0), X11 and fontconfig.
set(BRUMEWELL_STATIC_DEPENDENCIES ON)
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)
set(OpenGL_GL_PREFERENCE LEGACY)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# The C++ runtime linked in; the static libraries' symbols stay inside the executable, so that
# fontconfig keeps the system's FreeType and the updater its own. Hardened as distributions
# build their packages: read-only relocations bound at start, checked string functions.
set(_link "-static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL -Wl,--as-needed -Wl,-z,relro -Wl,-z,now")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_link}")
# GLEW's header pulls in GLU's unless told not to; the program uses none of it.
set(CMAKE_C_FLAGS_INIT "-DGLEW_NO_GLU -D_FORTIFY_SOURCE=2")
set(CMAKE_CXX_FLAGS_INIT "-DGLEW_NO_GLU -D_FORTIFY_SOURCE=2")
