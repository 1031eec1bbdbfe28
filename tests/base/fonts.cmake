# The font manager's tests run on a started graphics layer.
if(TARGET test_base_font_manager)
  target_link_libraries(test_base_font_manager PRIVATE zel_lvgl_testkit)
endif()
