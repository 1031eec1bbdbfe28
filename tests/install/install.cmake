# Installs the build into a temporary prefix and builds and runs
# examples/outside against it, once through find_package(zel) (headless, then
# in the desktop window on SDL's dummy driver, saving a screenshot) and once
# through pkg-config; checks that nothing internal was installed and that
# every installed header compiles on its own (cmake/CheckInstall.cmake).
set(zel_install_san "")
if(ZEL_SANITIZE STREQUAL "address")
  set(zel_install_san "-fsanitize=address,undefined -fno-omit-frame-pointer")
elseif(ZEL_SANITIZE STREQUAL "thread")
  set(zel_install_san "-fsanitize=thread")
endif()
add_test(NAME install_outside
  COMMAND ${CMAKE_COMMAND}
    -DBIN=${CMAKE_BINARY_DIR} -DSRC=${CMAKE_SOURCE_DIR}
    -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DGENERATOR=${CMAKE_GENERATOR}
    -DCC=${CMAKE_C_COMPILER} -DCXX=${CMAKE_CXX_COMPILER} -DLAUNCHER=${CCACHE_PROGRAM}
    "-DSAN_FLAGS=${zel_install_san}"
    -P ${CMAKE_SOURCE_DIR}/cmake/CheckInstall.cmake)
set_tests_properties(install_outside PROPERTIES TIMEOUT 900 LABELS "install;standalone")
