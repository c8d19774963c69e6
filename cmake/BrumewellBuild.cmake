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
  # GCC's flow analysis of instrumented code reports values "maybe uninitialized" inside the
  # standard library's own headers (<regex>), which warnings-as-errors would turn into a
  # failed build; the uninstrumented builds keep the warning.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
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

# brumewell_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> [FOLDER <dir>] [HEADERS ...])
# Gives <target> an include root of its own in the build tree that holds only its headers,
# linked under their paths from the source root: "net/md5.h" is spelled as in the sources, but
# a target sees its own headers and those of the targets it links, nothing else, so a lower
# layer that includes a higher one fails to compile. HEADERS (relative to FOLDER, by default
# the current source folder) name them where several targets share a folder; otherwise they
# are the folder's headers, less those of subfolders that are targets of their own.
function(brumewell_include_root target scope)
  cmake_parse_arguments(ARG "" "FOLDER" "HEADERS" ${ARGN})
  if(ARG_FOLDER)
    set(source_folder "${PROJECT_SOURCE_DIR}/${ARG_FOLDER}")
  else()
    set(source_folder "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${source_folder}")
  set(headers ${ARG_HEADERS})
  if(NOT headers)
    file(GLOB_RECURSE found RELATIVE "${source_folder}" CONFIGURE_DEPENDS
         "${source_folder}/*.h")
    foreach(header IN LISTS found)
      # A subfolder with a CMakeLists.txt of its own is another target's.
      get_filename_component(dir "${header}" DIRECTORY)
      set(owned TRUE)
      while(dir)
        if(EXISTS "${source_folder}/${dir}/CMakeLists.txt")
          set(owned FALSE)
        endif()
        get_filename_component(dir "${dir}" DIRECTORY)
      endwhile()
      if(owned)
        list(APPEND headers "${header}")
      endif()
    endforeach()
  endif()
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  # Made afresh at each configure, so a header removed or handed to another target is gone.
  file(REMOVE_RECURSE "${root}")
  foreach(header IN LISTS headers)
    if(NOT EXISTS "${source_folder}/${header}")
      message(FATAL_ERROR "${target}: no header ${folder}/${header}")
    endif()
    set(link "${root}/${folder}/${header}")
    get_filename_component(link_dir "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${link_dir}")
    file(CREATE_LINK "${source_folder}/${header}" "${link}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} "${root}")
endfunction()

# brumewell_component(<name> SOURCES ... [DEPENDS ...] [HEADERS ...])
# One static library per component folder, with its include root (brumewell_include_root).
function(brumewell_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;HEADERS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  brumewell_include_root(${name} PUBLIC HEADERS ${ARG_HEADERS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE brumewell_warnings)
endfunction()

# The helper headers of the test folders (fakes, fixtures), for the test and fuzz programs;
# what they include of the product comes through the targets those programs link.
function(brumewell_test_helpers)
  if(TARGET brumewell_test_helpers)
    return()
  endif()
  add_library(brumewell_test_helpers INTERFACE)
  file(GLOB_RECURSE helpers RELATIVE "${PROJECT_SOURCE_DIR}/tests" CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/tests/*.h")
  # The shared support libraries bring their own headers.
  list(FILTER helpers EXCLUDE REGEX "^support/")
  brumewell_include_root(brumewell_test_helpers INTERFACE FOLDER tests HEADERS ${helpers})
endfunction()

# brumewell_test(<name> SOURCES ... DEPENDS ... [LABELS ...] [RESOURCE_LOCK lock])
# RESOURCE_LOCK: no two tests holding the same lock run at once.
function(brumewell_test name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  brumewell_test_helpers()
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main
                                        brumewell_test_helpers brumewell_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # Discovered tests take one label only (a list is split into separate property arguments),
  # so several are joined into one; ctest -L matches labels by regular expression.
  list(JOIN ARG_LABELS "_" label)
  if(CMAKE_CROSSCOMPILING)
    # One CTest test per program, run through the emulator (Wine): starting Wine costs
    # seconds, so one start per test case made the suite many times slower.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${label}")
    if(ARG_RESOURCE_LOCK)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
  elseif(ARG_RESOURCE_LOCK)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${label}" RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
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
