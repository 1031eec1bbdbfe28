# The table of integer writes leaves text fields with its texts: it runs on
# the widget kit's runtime (its Modbus server and plug-in: tests/dvc).
if(TARGET test_type_integer_writes)
  target_link_libraries(test_type_integer_writes PRIVATE zel_widget_kit)
endif()
