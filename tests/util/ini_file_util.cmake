# The ini tests read back through the board's parser as well.
if(TARGET test_util_ini_file_util)
  target_include_directories(test_util_ini_file_util PRIVATE ${INIPARSER_INCLUDE_DIR})
  target_link_libraries(test_util_ini_file_util PRIVATE ${INIPARSER_LIBRARY})
endif()
