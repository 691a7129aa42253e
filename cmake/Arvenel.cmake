# Helpers that keep each folder's CMakeLists.txt to a few lines.

set(ARVENEL_WARNINGS -Wall -Wextra -Wpedantic -Werror
  # Every override says so, and no member hides a base class's virtual of
  # another signature (such a member is silently never called through the base).
  -Woverloaded-virtual -Wsuggest-override
  # GCC 12 reports std::variant members as maybe-uninitialized at -O2 and above
  # (a known false positive); Clang builds keep the check.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  # With optimisation GCC 12 also follows inlined std::atomic and std::string
  # code down paths the program never takes and reports overflows there; they
  # stay visible as warnings in the optimised builds, without stopping them.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-error=stringop-overflow>
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-error=restrict>)

# arvenel_library(<target> [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# Without SOURCES, every .cpp of the current folder is compiled.
# Headers are included from src/ as "platform/foundation/Value.h".
function(arvenel_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${ARVENEL_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# arvenel_executable(<target> SOURCES ... DEPS ...)
function(arvenel_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${ARVENEL_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  arvenel_ship(${target})
endfunction()

# arvenel_test(<target> [SOURCES ...] DEPS ...)
# One test executable per tested folder; every .cpp of the current folder by
# default. Tests are discovered when CTest runs, so a build never executes them.
function(arvenel_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${ARVENEL_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    ARVENEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ARVENEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# arvenel_benchmark(<target> SOURCES ... DEPS ...)
function(arvenel_benchmark target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${ARVENEL_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  arvenel_ship(${target})
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, in name order, so
# a new folder needs no edit of its parent. Libraries are found by target name,
# so the order between folders does not matter.
function(arvenel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# arvenel_fuzz_targets(DEPS ...)
# One libFuzzer target per fuzz_*.cpp of the current folder, built only with
# clang and -DARVENEL_BUILD_FUZZERS=ON (scripts/fuzz does both). A target's
# dictionary, when it has one, is <target>.dict beside it.
function(arvenel_fuzz_targets)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT ARVENEL_BUILD_FUZZERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_*.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE ${ARVENEL_WARNINGS} -fsanitize=fuzzer,address,undefined,float-cast-overflow)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined,float-cast-overflow)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endforeach()
endfunction()

# arvenel_check_source_folders(<folder> KNOWN <sub-folder>... [BUILT_BY_PARENT <sub-folder>...])
# Stops with a message naming the folder when <folder> has a sub-folder that
# is not known (nothing would build it), or a known one with sources but no
# CMakeLists.txt (its sources would be passed over). Folders built by their
# parent (the spine's) need no CMakeLists.txt of their own.
function(arvenel_check_source_folders folder)
  cmake_parse_arguments(ARG "" "" "KNOWN;BUILT_BY_PARENT" ${ARGN})
  set(known ${ARG_KNOWN} ${ARG_BUILT_BY_PARENT})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${folder} ${folder}/*)
  foreach(child ${children})
    if(NOT IS_DIRECTORY ${folder}/${child})
      continue()
    endif()
    if(NOT child IN_LIST known)
      message(FATAL_ERROR "src/${child}/ is no known subsystem folder, so nothing in it would be built. "
        "Add it to ARVENEL_SUBSYSTEM_FOLDERS in src/CMakeLists.txt (see src/README.md).")
    endif()
    if(NOT child IN_LIST ARG_BUILT_BY_PARENT AND NOT EXISTS ${folder}/${child}/CMakeLists.txt)
      file(GLOB_RECURSE sources ${folder}/${child}/*.cpp)
      if(sources)
        message(FATAL_ERROR "src/${child}/ has sources but no CMakeLists.txt, so they would not be built.")
      endif()
    endif()
  endforeach()
endfunction()
