# Settings of the Windows build (cross-compiled with cmake/mingw-w64-x86_64.cmake).

# The Win32 API in its wide form, Windows 7 as the oldest target (Asio needs a floor).
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 NOMINMAX)

# Boost and RapidJSON come from a folder that holds only them, never the host's /usr/include.
include_directories(SYSTEM "${BRUMEWELL_WINDOWS_DEPS}/headers")

# Every executable and the logging library carry their runtime: one file runs on a machine
# with nothing installed.
add_link_options(-static)

