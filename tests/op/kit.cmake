# The kit of the operations tests (tests/op/kit), linked into every program
# of tests/op.
add_library(zel_op_kit STATIC ${CMAKE_CURRENT_LIST_DIR}/kit/OpKit.cpp)
target_link_libraries(zel_op_kit PUBLIC zel_test_support)
file(GLOB _zel_op_tests ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src ${_zel_op_tests})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "_test$" "" stem ${stem})
  zel_test_program_of(t test_op_${stem})
  if(t)
    target_link_libraries(${t} PRIVATE zel_op_kit)
  endif()
endforeach()
