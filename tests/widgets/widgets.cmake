# The widget test kit, linked by every widget test.
add_library(zel_widget_kit STATIC ${CMAKE_CURRENT_LIST_DIR}/kit/WidgetKit.cpp)
target_include_directories(zel_widget_kit PUBLIC ${CMAKE_CURRENT_LIST_DIR}/kit)
target_link_libraries(zel_widget_kit PUBLIC zel_test_support zel_lvgl_testkit)

file(GLOB _zel_widget_tests ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src ${_zel_widget_tests})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "_test$" "" stem ${stem})
  zel_test_program_of(t test_widgets_${stem})
  if(t)
    target_link_libraries(${t} PRIVATE zel_widget_kit)
    # Some checks read the layer's own records (a display's rotation).
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/platform/lvgl/src)
  endif()
endforeach()

# Counts operator new: it must not share the kit's runtime (threads, tickers).
if(TARGET test_widgets_style_alloc)
  target_link_libraries(test_widgets_style_alloc PRIVATE zel_lvgl_testkit)
endif()

# The QR-code test compares its modules with the encoder's own and reads
# the screen back (zel_test_qr_reader).
if(TARGET test_widgets_spinner_led_qr)
  target_link_libraries(test_widgets_spinner_led_qr PRIVATE PkgConfig::QRCODEGEN zel_test_qr_reader)
endif()

# The operation-log tests drive the writer through the operations' waiter and
# read the file with the sqlite3 tool.
if(TARGET test_widgets_oplog)
  target_link_libraries(test_widgets_oplog PRIVATE zel_op_kit)
endif()

# The reloads of the sampling manager hold the tasks' waits with the
# operations' waiter.
if(TARGET test_widgets_sample_reload)
  target_link_libraries(test_widgets_sample_reload PRIVATE zel_op_kit)
endif()

# The export by kind saves real sample files through the operations' kit.
if(TARGET test_widgets_table_export)
  target_link_libraries(test_widgets_table_export PRIVATE zel_op_kit)
endif()

# The down-sampling comparison runs some 300,000 reductions against the
# reference; unoptimised (as test code and sanitizer builds are) it would
# take minutes.
if(TARGET test_widgets_lttb)
  target_compile_options(test_widgets_lttb PRIVATE -O2)
  set_target_properties(test_widgets_lttb PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
endif()

# The panel's GIF test writes its GIF with giflib.
if(TARGET test_widgets_panel_gif)
  find_package(GIF REQUIRED)
  target_link_libraries(test_widgets_panel_gif PRIVATE GIF::GIF)
endif()

# The media widget over the decoding player makes its clips with the
# test-clip writer and sounds through the board's sink on the SDK stand-in
# (a build without FFmpeg skips it).
if(TARGET test_widgets_media_play)
  if(TARGET zel_mediagen)
    target_link_libraries(test_widgets_media_play PRIVATE zel_mediagen zel_assets zel_mi_fake)
    target_compile_definitions(test_widgets_media_play PRIVATE ZEL_TEST_MEDIA=1)
  else()
    target_compile_definitions(test_widgets_media_play PRIVATE ZEL_TEST_MEDIA=0)
  endif()
endif()
