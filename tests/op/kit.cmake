# The kit of the operations tests (tests/op/kit), linked into every test_op_*
# executable.
add_library(zel_op_kit STATIC ${CMAKE_CURRENT_LIST_DIR}/kit/OpKit.cpp)
target_link_libraries(zel_op_kit PUBLIC zel_test_support)
get_property(zel_op_targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
foreach(t ${zel_op_targets})
  if(t MATCHES "^test_op_")
    target_link_libraries(${t} PRIVATE zel_op_kit)
  endif()
endforeach()
