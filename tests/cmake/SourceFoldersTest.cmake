# arvenel_check_source_folders on small trees: each case makes a tree, runs
# the check in its own cmake process and compares the outcome.
cmake_minimum_required(VERSION 3.25)

# case name, folders to make (";" list), files to make, expected words ("" = passes)
set(cases
  "known folders pass|platform,app,daemons|app/a.cpp,daemons/CMakeLists.txt,daemons/b.cpp|"
  "an unknown folder stops|platform,weather|weather/CMakeLists.txt|src/weather/ is no known subsystem folder"
  "a known folder without its list stops|platform,daemons|daemons/HXSAConnection.cpp|src/daemons/ has sources but no CMakeLists.txt"
  "a known folder without sources passes|platform,legal|legal/README.md|"
  "a spine folder needs no list|platform,flow|flow/engine/Engine.cpp|")

set(failures 0)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 folders)
  list(GET fields 2 files)
  list(LENGTH fields count)
  set(expected "")
  if(count GREATER 3)
    list(GET fields 3 expected)
  endif()

  set(tree ${WORK_DIR}/tree)
  file(REMOVE_RECURSE ${tree})
  string(REPLACE "," ";" folders "${folders}")
  string(REPLACE "," ";" files "${files}")
  foreach(folder ${folders})
    file(MAKE_DIRECTORY ${tree}/${folder})
  endforeach()
  foreach(f ${files})
    file(WRITE ${tree}/${f} "")
  endforeach()
  file(WRITE ${WORK_DIR}/run.cmake
    "cmake_minimum_required(VERSION 3.25)\ninclude(${ARVENEL_CMAKE_HELPERS})\n"
    "arvenel_check_source_folders(${tree} KNOWN platform daemons intl legal BUILT_BY_PARENT app flow)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK_DIR}/run.cmake RESULT_VARIABLE status ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")

  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}: stopped: ${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${output}" "${expected}" at)
    if(status EQUAL 0 OR at EQUAL -1)
      message(SEND_ERROR "${name}: expected to stop with \"${expected}\", got status ${status}: ${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
