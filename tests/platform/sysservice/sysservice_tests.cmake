# Tests that talk to the fake system service: the library in-process, the
# program as a child (built with them, also in the sanitizer builds).
foreach(t test_base_sys_msg test_base_ubus_helper test_base_sys_link test_base_app_runtime test_op_ota_event
          test_platform_sysservice_fake_service)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE zel_sysservice_fake PkgConfig::JSONC)
    add_dependencies(${t} zel-sysservice-fake)
  endif()
endforeach()

# The OTA area: its tests sign packages with libsodium (which the fake
# links publicly).
if(TARGET test_platform_sysservice_ota_area)
  target_link_libraries(test_platform_sysservice_ota_area PRIVATE zel_sysservice_fake PkgConfig::JSONC)
  add_dependencies(test_platform_sysservice_ota_area zel-sysservice-fake)
endif()
