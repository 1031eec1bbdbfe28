# The board tests share a fixture (tests/board/support): a temporary device
# root, the fake kernel behind the board's device I/O seam, the virtual clock
# and the fake SDK. They include the board's internal headers.
add_library(zel_board_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/support/BoardTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/FakeKernel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/SpiDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/WavFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/VirtualClock.cpp)
target_include_directories(zel_board_test_support PUBLIC ${CMAKE_SOURCE_DIR}/board/src)
target_link_libraries(zel_board_test_support PUBLIC zel_test_support zel_assets zel_mi_fake zel_zlog zel_envstore
  GTest::gtest)

file(GLOB ZEL_BOARD_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src ${ZEL_BOARD_TEST_SOURCES})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "_test$" "" stem ${stem})
  zel_test_program_of(t test_board_${stem})
  if(t)
    target_link_libraries(${t} PRIVATE zel_board_test_support)
    # The media player's tests bind FFmpeg's entry points and make media;
    # without the player they compile to nothing.
    if(stem MATCHES "^(player|mm)_")
      if(ZEL_BOARD_WITH_PLAYER)
        target_link_libraries(${t} PRIVATE zel_av_binder PkgConfig::FFMPEG)
      else()
        target_compile_definitions(${t} PRIVATE ZEL_NO_PLAYER)
      endif()
    endif()
  endif()
endforeach()

# The simulated board's tests drive the graphics layer through its test kit.
foreach(t test_board_simboard test_board_simboard_ime)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE zel_lvgl_testkit)
  endif()
endforeach()

# Every name declared for export in the board library's public headers is a
# dynamic symbol of libzel_assets.so, so a host that binds by name finds it.
get_property(zel_assets_headers GLOBAL PROPERTY ZEL_ASSETS_PUBLIC_HEADERS)
find_program(ZEL_NM NAMES nm REQUIRED)
add_test(NAME board_exports
  COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:zel_assets> -DNM=${ZEL_NM} "-DHEADERS=${zel_assets_headers}"
          -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
set_tests_properties(board_exports PROPERTIES LABELS "board;standalone")

# The player's test clips, made once at build time into the build tree;
# the tests find them under ZEL_TEST_BIN_DIR/test-media.
if(ZEL_BOARD_WITH_PLAYER)
  set(zel_media_dir ${CMAKE_BINARY_DIR}/test-media)
  add_custom_command(OUTPUT ${zel_media_dir}/av.nut ${zel_media_dir}/video.nut ${zel_media_dir}/audio.nut
                            ${zel_media_dir}/subtitle.srt
    COMMAND zel_mediagen_tool ${zel_media_dir}
    DEPENDS zel_mediagen_tool
    COMMENT "Writing the player's test clips")
  add_custom_target(zel_test_media ALL DEPENDS ${zel_media_dir}/av.nut)
  foreach(src ${ZEL_BOARD_TEST_SOURCES})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    zel_test_program_of(t test_board_${stem})
    if(t AND stem MATCHES "^(player|mm)_")
      add_dependencies(${t} zel_test_media)
      target_link_libraries(${t} PRIVATE zel_mediagen)
    endif()
  endforeach()
endif()

# The device start-up's tests drive the graphics layer through its test kit
# and stand in for tslib.
if(TARGET test_board_launcher)
  target_link_libraries(test_board_launcher PRIVATE zel_lvgl_testkit)
endif()
