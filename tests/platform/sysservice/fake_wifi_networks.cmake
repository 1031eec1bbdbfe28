# The fake's Wi-Fi networks are read back with the page's own reader.
if(TARGET test_platform_sysservice_fake_wifi_networks)
  target_link_libraries(test_platform_sysservice_fake_wifi_networks PRIVATE zel_sysservice_fake PkgConfig::JSONC)
  add_dependencies(test_platform_sysservice_fake_wifi_networks zel-sysservice-fake)
endif()
