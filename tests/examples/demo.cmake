# Runs the demo project application in a fresh temporary working directory;
# it exits 0 only when its steps came in the right order. The examples are
# added after the tests and are not built in the sanitizer builds, so the
# test is declared once the top directory is complete, and only with a demo.
function(zel_add_demo_test)
  if(TARGET demo)
    add_test(NAME examples_demo
      COMMAND sh -c "d=$(mktemp -d) && cd \"$d\" && \"$0\"; rc=$?; rm -rf \"$d\"; exit $rc" $<TARGET_FILE:demo>)
    set_tests_properties(examples_demo PROPERTIES TIMEOUT 60 LABELS examples
      PASS_REGULAR_EXPRESSION "demo: all steps in order")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zel_add_demo_test)
