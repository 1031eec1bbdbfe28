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
  # The ini target compares with the board's parser itself.
  target_include_directories(fuzz_ini PRIVATE ${INIPARSER_INCLUDE_DIR})
  target_link_libraries(fuzz_ini PRIVATE ${INIPARSER_LIBRARY})
endif()
