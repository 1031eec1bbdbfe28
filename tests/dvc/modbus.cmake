# The Modbus TCP test plug-in "libzt_modbus.so" (built on libmodbus, which
# only the plug-in, the tests and the demo link) and the tests that load it
# by file name or run a libmodbus server.
if(NOT TARGET PkgConfig::MODBUS)
  pkg_check_modules(MODBUS REQUIRED IMPORTED_TARGET GLOBAL libmodbus)
endif()
set(ZT_MODBUS_PLUGIN_DIR ${CMAKE_BINARY_DIR}/test-plugins)
add_library(zt_modbus SHARED ${CMAKE_CURRENT_LIST_DIR}/modbus/modbus_driver.cpp)
target_link_libraries(zt_modbus PRIVATE zel_core PkgConfig::MODBUS)
target_compile_definitions(zt_modbus PRIVATE MB_NAME=zt_modbus)
set_target_properties(zt_modbus PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ZT_MODBUS_PLUGIN_DIR})

foreach(tgt test_dvc_net_driver test_dvc_modbus test_type_integer_writes)
  if(TARGET ${tgt})
    add_dependencies(${tgt} zt_modbus)
    target_link_libraries(${tgt} PRIVATE PkgConfig::MODBUS)
    target_include_directories(${tgt} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/modbus)
    target_compile_definitions(${tgt} PRIVATE ZT_PLUGIN_DIR="${ZT_MODBUS_PLUGIN_DIR}")
  endif()
endforeach()
