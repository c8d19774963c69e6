# Shared compile settings for every target of the project.

add_library(brumewell_warnings INTERFACE)
target_compile_options(brumewell_warnings INTERFACE -Wall -Wextra)

if(BRUMEWELL_SANITIZER)
  add_compile_options(-fsanitize=${BRUMEWELL_SANITIZER} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${BRUMEWELL_SANITIZER})
  if(BRUMEWELL_SANITIZER MATCHES "undefined")
    # Undefined behaviour ends the process like the other sanitizers' reports, so no test
    # passes over one.
    add_compile_options(-fno-sanitize-recover=undefined)
    add_link_options(-fno-sanitize-recover=undefined)
  endif()
  if(BRUMEWELL_SANITIZER STREQUAL "thread")
    # Asio's fences are known to the runtime through its mutexes; the note is noise.
    add_compile_options(-Wno-tsan)
  endif()
endif()

if(BRUMEWELL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BRUMEWELL_FUZZ needs clang (libFuzzer): configure with the fuzz preset")
  endif()
  # Every library reports its coverage to libFuzzer; only the fuzz targets (tests/fuzz) link
  # the fuzzer's own main. -O1 keeps the runs fast in a Debug build, whose assertions (the
  # JSON library's among them) stay on to catch misuse.
  add_compile_options(-fsanitize=fuzzer-no-link -O1
                      -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/ubsan-ignorelist.txt)
endif()

# brumewell_component(<name> SOURCES ... [DEPENDS ...])
# One static library per component folder; the folder's parent is the include root.
function(brumewell_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE brumewell_warnings)
endfunction()

# brumewell_test(<name> SOURCES ... DEPENDS ... [LABELS ...])
function(brumewell_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main
                                        brumewell_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # Discovered tests take one label only (a list is split into separate property arguments),
  # so several are joined into one; ctest -L matches labels by regular expression.
  list(JOIN ARG_LABELS "_" label)
  if(CMAKE_CROSSCOMPILING)
    # One CTest test per program, run through the emulator (Wine): starting Wine costs
    # seconds, so one start per test case made the suite many times slower.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${label}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${label}")
  endif()
  # Tests labelled "tsan" are also built and run under ThreadSanitizer (target tsan_tests).
  if("tsan" IN_LIST ARG_LABELS)
    if(NOT TARGET tsan_tests)
      add_custom_target(tsan_tests)
    endif()
    add_dependencies(tsan_tests ${name})
  endif()
endfunction()
