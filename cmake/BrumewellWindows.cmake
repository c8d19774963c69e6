# Settings of the Windows build (cross-compiled with cmake/mingw-w64-x86_64.cmake).

# The Win32 API in its wide form, Windows 7 as the oldest target (Asio needs a floor).
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 NOMINMAX)

# Boost and RapidJSON come from a folder that holds only them, never the host's /usr/include.
include_directories(SYSTEM "${BRUMEWELL_WINDOWS_DEPS}/headers")

# Every executable and the logging library carry their runtime: one file runs on a machine
# with nothing installed.
add_link_options(-static)


# brumewell_delay_load(<target> <library>...): the target imports these system libraries
# delayed, so that they are loaded on first use, after WinMain has limited the search to
# System32. Windows looks for a library that is not among its known ones beside the executable
# first; an import table naming one would load a copy planted in a downloads folder before
# the first line of WinMain. A delay-import library per system library is made from
# mingw-w64's import library (the same function names) and found before it.
function(brumewell_delay_load target)
  set(folder "${CMAKE_BINARY_DIR}/delay-import")
  file(MAKE_DIRECTORY "${folder}")
  find_program(BRUMEWELL_NM NAMES x86_64-w64-mingw32-nm REQUIRED)
  find_program(BRUMEWELL_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
  foreach(library IN LISTS ARGN)
    string(TOLOWER "${library}" name)
    set(delayed "${folder}/lib${name}.a")
    if(NOT EXISTS "${delayed}")
      find_file(import_${name} "lib${name}.a" PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH
                REQUIRED)
      execute_process(COMMAND "${BRUMEWELL_NM}" -g --defined-only "${import_${name}}"
                      OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_QUIET)
      string(REGEX MATCHALL "__imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
      list(TRANSFORM imports REPLACE "^__imp_" "")
      list(REMOVE_DUPLICATES imports)
      if(NOT result EQUAL 0 OR NOT imports)
        message(FATAL_ERROR "no imports read from ${import_${name}}")
      endif()
      string(TOUPPER "${name}" upper)
      list(JOIN imports "\n" exports)
      file(WRITE "${folder}/${name}.def" "LIBRARY ${upper}.dll\nEXPORTS\n${exports}\n")
      execute_process(COMMAND "${BRUMEWELL_DLLTOOL}" --input-def "${folder}/${name}.def"
                              --output-delaylib "${delayed}" --dllname "${upper}.dll"
                      RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "dlltool made no delay-import library for ${library}")
      endif()
    endif()
  endforeach()
  # Before the system's folder: "-lopengl32" from any library's link interface finds these.
  target_link_directories(${target} BEFORE PRIVATE "${folder}")
  target_link_libraries(${target} PRIVATE delayimp)
endfunction()
