# Test and benchmark executables, declared alike:
#
#   test_executable(NAME SOURCES file... [LIBS lib...] [RUNS target...] [TOOLS tool...]
#                   [DEMO_PACK] [DEFINES NAME=value...] [PROPERTIES property value...])
#   bench_executable(NAME SOURCES file... [LIBS lib...] [RUNS target...] [TOOLS tool...]
#                    [DEMO_PACK] [DEFINES NAME=value...])
#
# - RUNS: the programs of this build it starts. Each is defined as <PROGRAM>_EXE, the target's
#   path (the target name upper-cased, a leading 2 spelled TWO: 2show is TWOSHOW_EXE), and
#   built first. A name that is no target is an error.
# - TOOLS: programs from outside, each a find_program result variable <TOOL>_EXE that is
#   defined under the same name (looked for at the end of this file).
# - DEMO_PACK: the assembled demo pack, DEMO_PACK_DIR, built first.
# - Both link test_support (tests/support) and see the tree's root as an include directory;
#   tests link GoogleTest and are discovered into ctest, benchmarks link Google Benchmark.
# Tests are named test_<folder>[_<what>], benchmarks bench_<folder>[_<what>].

# Called once the whole tree is configured, when every program is declared.
function(_check_runs target program)
  if(NOT TARGET ${program})
    message(FATAL_ERROR "${target} runs ${program}, which is not a target of this build")
  endif()
endfunction()

# One test or benchmark executable: `framework` is what it links besides test_support.
function(_add_checking_executable name framework)
  cmake_parse_arguments(PARSE_ARGV 2 arg "DEMO_PACK" "" "SOURCES;LIBS;RUNS;TOOLS;DEFINES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} test_support ${framework})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${arg_DEFINES})
  foreach(program IN LISTS arg_RUNS)
    # The call's arguments are read when it runs: put the names in now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] \
                              CALL _check_runs [[${name}]] [[${program}]])")
    string(TOUPPER ${program} macro)
    string(REGEX REPLACE "^2" "TWO" macro ${macro})
    string(MAKE_C_IDENTIFIER ${macro} macro)
    target_compile_definitions(${name} PRIVATE ${macro}_EXE="$<TARGET_FILE:${program}>")
    add_dependencies(${name} ${program})
  endforeach()
  foreach(tool IN LISTS arg_TOOLS)
    string(TOUPPER ${tool} macro)
    string(MAKE_C_IDENTIFIER ${macro} macro)
    if(NOT ${macro}_EXE)
      message(FATAL_ERROR "${name} uses ${tool}, which was not looked for (${macro}_EXE)")
    endif()
    target_compile_definitions(${name} PRIVATE ${macro}_EXE="${${macro}_EXE}")
  endforeach()
  if(arg_DEMO_PACK)
    target_compile_definitions(${name} PRIVATE DEMO_PACK_DIR="${CMAKE_BINARY_DIR}/demo-pack")
    add_dependencies(${name} demo-pack)
  endif()
endfunction()

function(test_executable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  _add_checking_executable(${name} GTest::gtest_main ${arg_UNPARSED_ARGUMENTS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES ${arg_PROPERTIES})
endfunction()

function(bench_executable name)
  _add_checking_executable(${name} benchmark::benchmark ${ARGN})
endfunction()

# A program a test or benchmark starts (prog_<what>), built beside its sources' build folder.
function(test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# The outside programs the tests and benchmarks run. Debian's python3, which has Pillow (the
# independent reader of pictures and GIFs); a python3 earlier on PATH may lack it.
find_program(PYTHON3_EXE python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
execute_process(COMMAND ${PYTHON3_EXE} -c "import PIL" RESULT_VARIABLE pillow_missing
                OUTPUT_QUIET ERROR_QUIET)
if(pillow_missing)
  message(FATAL_ERROR "${PYTHON3_EXE} has no Pillow (python3-pil): run ./setup")
endif()
find_program(TMUX_EXE tmux REQUIRED)
find_program(ANSILOVE_EXE ansilove REQUIRED)
find_program(XVFB_EXE Xvfb REQUIRED)
find_program(XDOTOOL_EXE xdotool REQUIRED)
