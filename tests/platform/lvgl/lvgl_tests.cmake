# The graphics layer tests reach internal hooks (test classes, the scroll
# offset) through the library's internal header.
file(GLOB _zel_lvgl_tests ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src ${_zel_lvgl_tests})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "_test$" "" stem ${stem})
  zel_test_program_of(p test_platform_lvgl_${stem})
  if(p)
    target_include_directories(${p} PRIVATE ${CMAKE_SOURCE_DIR}/platform/lvgl/src)
    target_link_libraries(${p} PRIVATE zel_lvgl_testkit)
  endif()
endforeach()

# The headers must stay valid C99 for the board library.
if(TARGET test_platform_lvgl_init_log)
  target_sources(test_platform_lvgl_init_log PRIVATE ${CMAKE_CURRENT_LIST_DIR}/c_api_check.c)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/c_api_check.c PROPERTIES
    COMPILE_OPTIONS "-std=c99;-pedantic-errors;-Wall;-Wextra")
endif()

# The draw descriptors as a C compiler lays them out.
if(TARGET test_platform_lvgl_draw)
  target_sources(test_platform_lvgl_draw PRIVATE ${CMAKE_CURRENT_LIST_DIR}/draw_layout_check.c)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/draw_layout_check.c PROPERTIES
    COMPILE_OPTIONS "-std=c99;-pedantic-errors;-Wall;-Wextra")
endif()

# The QR test reads its codes back (zel_test_qr_reader); the canvas scene is
# the screenshot tool's.
if(TARGET test_platform_lvgl_canvas)
  target_link_libraries(test_platform_lvgl_canvas PRIVATE zel_test_qr_reader PkgConfig::PNG PkgConfig::JPEG
    PkgConfig::QRCODEGEN zel_lvgl_scenes)
endif()

# The image writer's test reads its files back with libpng and libjpeg.
if(TARGET test_platform_lvgl_save_png)
  target_link_libraries(test_platform_lvgl_save_png PRIVATE PkgConfig::PNG PkgConfig::JPEG)
endif()

# The decoder tests write their pictures with libpng and libjpeg.
if(TARGET test_platform_lvgl_img_decode)
  target_link_libraries(test_platform_lvgl_img_decode PRIVATE PkgConfig::PNG PkgConfig::JPEG)
endif()

# The image tests write their GIFs with giflib.
foreach(t image img_draw)
  zel_test_program_of(p test_platform_lvgl_${t})
  if(p)
    find_package(GIF REQUIRED)
    target_link_libraries(${p} PRIVATE GIF::GIF)
  endif()
endforeach()

# The renderer's tests compare the scenes the screenshot tool renders, and run
# the tool itself.
foreach(t render render_board widget_draw)
  zel_test_program_of(p test_platform_lvgl_${t})
  if(p)
    target_link_libraries(${p} PRIVATE zel_lvgl_scenes)
  endif()
endforeach()
if(TARGET test_platform_lvgl_render)
  add_dependencies(test_platform_lvgl_render zel-lvgl-shot)
endif()

# The picture tests read the renderer's shadow counter through its internal
# header, which brings in cairo.
if(TARGET test_platform_lvgl_img_draw)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  target_link_libraries(test_platform_lvgl_img_draw PRIVATE PkgConfig::CAIRO)
endif()
if(TARGET test_platform_lvgl_text_draw)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  target_link_libraries(test_platform_lvgl_text_draw PRIVATE PkgConfig::CAIRO)
endif()
if(TARGET test_platform_lvgl_mask_draw)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  target_link_libraries(test_platform_lvgl_mask_draw PRIVATE PkgConfig::CAIRO)
endif()

# The media player's playback tests make their clips with the test-clip
# writer (a build without FFmpeg has neither and skips them).
if(TARGET test_platform_lvgl_ffmpeg_play)
  if(TARGET zel_mediagen)
    target_link_libraries(test_platform_lvgl_ffmpeg_play PRIVATE zel_mediagen)
    target_compile_definitions(test_platform_lvgl_ffmpeg_play PRIVATE ZEL_TEST_MEDIA=1)
  else()
    target_compile_definitions(test_platform_lvgl_ffmpeg_play PRIVATE ZEL_TEST_MEDIA=0)
  endif()
endif()
