# libFuzzer targets: built by the sanitizer build with clang (the ASan+UBSan
# phase of .ci/run), run by scripts/fuzz.sh on their seed corpora
# (corpus/<name>/). gcc builds leave them out.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND ZEL_SANITIZE STREQUAL "address")
  file(GLOB _zel_fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
  foreach(src ${_zel_fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE zel_core)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
  # The expression target measures printf calls on SQLite connections of
  # its own before the evaluator runs them.
  find_library(ZEL_FUZZ_SQLITE3 NAMES sqlite3 REQUIRED)
  target_link_libraries(fuzz_expression PRIVATE ${ZEL_FUZZ_SQLITE3})
  # The ini target compares with the board's parser itself.
  target_include_directories(fuzz_ini PRIVATE ${INIPARSER_INCLUDE_DIR})
  target_link_libraries(fuzz_ini PRIVATE ${INIPARSER_LIBRARY})
endif()
