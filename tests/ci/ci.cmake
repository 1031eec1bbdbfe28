# CI's time box of its ARM phase (scripts/ci-arm.sh): cut during the build,
# cut during the tests, a failure before the cut, skipped for want of time.
# A script's test: once, in the build without sanitizers.
if(NOT ZEL_SANITIZE)
  add_test(NAME ci_arm_phase_time_box
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ci_arm_phase_test.sh ${CMAKE_SOURCE_DIR}/scripts/ci-arm.sh)
  set_tests_properties(ci_arm_phase_time_box PROPERTIES TIMEOUT 120 LABELS "ci;standalone")
endif()
