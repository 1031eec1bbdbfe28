# The PDF pages land on a panel: the widget test kit.
if(TARGET test_util_pdf_util)
  target_link_libraries(test_util_pdf_util PRIVATE zel_widget_kit)
endif()
