# The program the caller's side of the device sandbox's tests runs in the
# sandbox to reach a socket or a key outside (a program of the machine's,
# so only in the build for the machine).
if(NOT CMAKE_CROSSCOMPILING AND TARGET test_base_device_sandbox_caller)
  add_executable(zel_sandbox_probe ${CMAKE_CURRENT_LIST_DIR}/fixtures/sandbox/SandboxProbe.cpp)
  add_dependencies(test_base_device_sandbox_caller zel_sandbox_probe)
  target_compile_definitions(test_base_device_sandbox_caller PRIVATE
    ZEL_SANDBOX_PROBE="$<TARGET_FILE:zel_sandbox_probe>")
endif()
