# Halves a picture, for the README's small pictures of the demo.
add_executable(png_shrink ${CMAKE_CURRENT_LIST_DIR}/png_shrink.cpp)
target_link_libraries(png_shrink PRIVATE zel_lvgl)

# The demo panel's tests: the scripted visit headless, navigation in the
# window on SDL's dummy driver and under X11, and the README pictures' script. Declared
# once the top directory is complete (the examples come after the tests).
function(zel_add_demo_test)
  if(TARGET demo)
    add_test(NAME examples_demo_visit
      COMMAND sh ${CMAKE_SOURCE_DIR}/tests/examples/demo_visit_check.sh $<TARGET_FILE:demo> $<TARGET_FILE:png_probe>)
    add_test(NAME examples_demo_window
      COMMAND sh ${CMAKE_SOURCE_DIR}/tests/examples/demo_window_check.sh $<TARGET_FILE:demo>
        ${CMAKE_SOURCE_DIR}/tests/examples/demo_replay.txt)
    add_test(NAME examples_demo_readme_images
      COMMAND sh -c "d=$(mktemp -d) && BUILD_DIR=\"$1\" bash \"$0\" \"$d\" && \"$2\" \"$d\"/*.png; rc=$?; rm -rf \"$d\"; exit $rc"
        ${CMAKE_SOURCE_DIR}/scripts/readme-images.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:png_probe>)
    # The same navigation in a real X11 window, on an X server without a
    # screen, and the demo's visit played there.
    add_test(NAME examples_demo_window_x11
      COMMAND sh ${CMAKE_SOURCE_DIR}/tests/examples/demo_x11_check.sh $<TARGET_FILE:demo> $<TARGET_FILE:png_probe>
        ${CMAKE_SOURCE_DIR}/tests/examples/demo_replay.txt ${CMAKE_SOURCE_DIR}/examples/demo/visit.txt)
    set_tests_properties(examples_demo_window_x11 PROPERTIES SKIP_RETURN_CODE 77)
    # Replay files the demo and the window host refuse or play, with the
    # status each ends with.
    if(TARGET zel-sim)
      add_test(NAME examples_replay_inputs
        COMMAND sh ${CMAKE_SOURCE_DIR}/tests/examples/replay_inputs_check.sh $<TARGET_FILE:demo> $<TARGET_FILE:zel-sim>)
      set_tests_properties(examples_replay_inputs PROPERTIES TIMEOUT 300 LABELS examples)
    endif()
    set_tests_properties(examples_demo_visit examples_demo_window examples_demo_readme_images
      examples_demo_window_x11 PROPERTIES TIMEOUT 120 LABELS examples)
    set_tests_properties(examples_demo_window_x11 PROPERTIES TIMEOUT 240 LABELS "examples;x11")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zel_add_demo_test)

# The demo's work folder, tested on its own (the device build's CI phase
# builds no examples).
target_sources(test_examples_plant_work_folder PRIVATE ${CMAKE_SOURCE_DIR}/examples/demo/PlantWorkFolder.cpp)
target_include_directories(test_examples_plant_work_folder PRIVATE ${CMAKE_SOURCE_DIR}/examples/demo)
