# The hardware facade's tests on the board library stand on the board tests'
# fixture: a temporary device root, the fake kernel and the SDK stand-in.
if(TARGET test_misc_hardware_board)
  target_link_libraries(test_misc_hardware_board PRIVATE zel_board_test_support)
endif()
