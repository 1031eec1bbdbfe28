# The page tests build on the widget test kit (runtime, recording page
# manager, graphics harness).
file(GLOB _zel_page_tests ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src ${_zel_page_tests})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "_test$" "" stem ${stem})
  zel_test_program_of(t test_pages_${stem})
  if(t)
    target_link_libraries(${t} PRIVATE zel_widget_kit)
  endif()
endforeach()

# The user pages read the database file with the sqlite3 tool of the
# operations' kit.
foreach(stem user_info user_add user_auth)
  zel_test_program_of(t test_pages_page_${stem})
  if(t)
    target_link_libraries(${t} PRIVATE zel_op_kit)
  endif()
endforeach()

# The network pages apply addresses to the fake system service's simulated
# interfaces.
foreach(stem ip fg web wifi wifi_ap ota)
  zel_test_program_of(t test_pages_page_${stem})
  if(t)
    target_link_libraries(${t} PRIVATE zel_sysservice_fake)
  endif()
endforeach()

# The Wi-Fi list page talks to the fake system service over the real link.
if(TARGET test_pages_page_wifi_test)
  target_link_libraries(test_pages_page_wifi_test PRIVATE zel_sysservice_fake PkgConfig::JSONC)
endif()

# The settings password test stores a slow hash of its own.
if(TARGET test_pages_page_code)
  target_link_libraries(test_pages_page_code PRIVATE crypt)
endif()

# The backlight page on the board library stands on the board tests' fake
# kernel.
if(TARGET test_pages_page_backlight_board)
  target_link_libraries(test_pages_page_backlight_board PRIVATE zel_board_test_support)
endif()
