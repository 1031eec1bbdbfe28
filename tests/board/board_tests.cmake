# The simulated board's tests drive the graphics layer through its test kit.
if(TARGET test_board_simboard)
  target_link_libraries(test_board_simboard PRIVATE zel_lvgl_testkit)
endif()
