# Build targets per test label. The sanitizer builds run the tests of one
# label each (unit under ASan+UBSan, threaded under TSan), so they build the
# target tests_<label> instead of everything: it builds every binary that a
# test carrying <label> runs or loads, and whatever those binaries depend on.
set(VANTREL_TEST_LABELS unit integration threaded)
foreach(label ${VANTREL_TEST_LABELS})
  add_custom_target(tests_${label})
endforeach()

# vantrel_test_targets([LABELS label...] TARGETS target...)
#   Tests labelled with any of LABELS run or load TARGETS (their own
#   executable, helper programs, the library they dlopen, the programs a test
#   script starts). Without LABELS: no test runs TARGETS (a tool kept among
#   the tests for trying things by hand).
function(vantrel_test_targets)
  cmake_parse_arguments(ARG "" "" "LABELS;TARGETS" ${ARGN})
  if(NOT ARG_TARGETS OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vantrel_test_targets: usage: [LABELS label...] TARGETS target...")
  endif()
  foreach(label ${ARG_LABELS})
    if(NOT label IN_LIST VANTREL_TEST_LABELS)
      message(FATAL_ERROR "vantrel_test_targets: unknown label '${label}' (known: ${VANTREL_TEST_LABELS})")
    endif()
    add_dependencies(tests_${label} ${ARG_TARGETS})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VANTREL_LISTED_TEST_TARGETS ${ARG_TARGETS})
endfunction()

# vantrel_build_unlisted_test_targets(DIR)
#   Call once after the test folders are added. An executable below DIR that
#   vantrel_test_targets() does not list goes into every tests_<label>, so a
#   test that nobody listed still runs in every build (at the cost of
#   building it everywhere), and the warning says what to add.
function(vantrel_build_unlisted_test_targets dir)
  get_property(listed GLOBAL PROPERTY VANTREL_LISTED_TEST_TARGETS)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT target IN_LIST listed)
      message(WARNING "${target} (in ${dir}) is listed by no vantrel_test_targets() call; "
                      "every sanitizer build builds it. List it with the labels of the tests that run it.")
      foreach(label ${VANTREL_TEST_LABELS})
        add_dependencies(tests_${label} ${target})
      endforeach()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    vantrel_build_unlisted_test_targets(${subdir})
  endforeach()
endfunction()
