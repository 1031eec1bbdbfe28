# The ini tests read back through the board's parser as well.
if(TARGET test_util_ini_file_util)
  target_include_directories(test_util_ini_file_util PRIVATE ${INIPARSER_INCLUDE_DIR})
  target_link_libraries(test_util_ini_file_util PRIVATE ${INIPARSER_LIBRARY})
  # The writer the test runs as two processes at once.
  add_executable(zel_ini_writer_child ${CMAKE_CURRENT_LIST_DIR}/IniWriterChild.cpp)
  target_link_libraries(zel_ini_writer_child PRIVATE zel_core)
  add_dependencies(test_util_ini_file_util zel_ini_writer_child)
endif()
