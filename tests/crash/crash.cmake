find_package(SQLite3 REQUIRED)
# The program the crash test starts and kills (fork and exec: the threaded
# child is never a fork of the threaded test).
add_executable(zel_crash_child ${CMAKE_CURRENT_LIST_DIR}/CrashChild.cpp)
target_link_libraries(zel_crash_child PRIVATE zel_core SQLite::SQLite3)
if(TARGET test_crash_crash)
  add_dependencies(test_crash_crash zel_crash_child)
  target_link_libraries(test_crash_crash PRIVATE SQLite::SQLite3)
  target_compile_definitions(test_crash_crash PRIVATE ZEL_CRASH_CHILD="$<TARGET_FILE:zel_crash_child>")
endif()

# The test's self-checks: each switch plants a fault the test must see (the
# run fails, naming its seed and the kept folder, here under the build tree).
# Each stops its child once the fault is in place, so the first round meets
# it; they run in the build without sanitizers (checking the checker once is
# enough).
if(NOT ZEL_SANITIZE)
  foreach(check early dropwal)
    set(keep ${CMAKE_CURRENT_BINARY_DIR}/crash-selfcheck-${check})
    file(MAKE_DIRECTORY ${keep})
    add_test(NAME crash_selfcheck_${check} COMMAND test_crash_crash)
    set_tests_properties(crash_selfcheck_${check} PROPERTIES
      ENVIRONMENT "CRASH_SELFCHECK=${check};TMPDIR=${keep}"
      PASS_REGULAR_EXPRESSION "seed [0-9]+, folder [^ ]+/zel-crash-[A-Za-z0-9]+, kill at"
      TIMEOUT ${ZEL_TEST_TIMEOUT} LABELS threads)
  endforeach()
endif()
