# Install rules: the shared libraries with their sonames, their public
# headers under include/zel, a CMake package (find_package(zel) gives
# zel::core, zel::lvgl, zel::assets and zel::sim, the desktop window) and the
# pkg-config files zel.pc, zel-lvgl.pc and zel-sim.pc. Headers are installed
# by folder, so a new public header is covered without touching this file;
# `internal/` folders and the test kits never are.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zel)
set(ZEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zel)

# zel_install_library(TARGET NAME INCLUDE_SUBDIR HEADER_DIR): the library as
# zel::NAME, its headers from HEADER_DIR under include/zel/INCLUDE_SUBDIR
# ("." for include/zel itself).
function(zel_install_library target name subdir header_dir)
  if(NOT TARGET ${target})
    return()
  endif()
  set(dest ${ZEL_INSTALL_INCLUDEDIR})
  if(NOT subdir STREQUAL ".")
    set(dest ${dest}/${subdir})
  endif()
  add_library(zel::${name} ALIAS ${target})
  # Installed next to each other, the libraries find one another wherever
  # the prefix is.
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name} INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} EXPORT zelTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${dest})
  install(DIRECTORY ${header_dir}/ DESTINATION ${dest}
    FILES_MATCHING PATTERN "*.h"
    PATTERN "internal" EXCLUDE)
endfunction()

zel_install_library(zel_core core . ${PROJECT_SOURCE_DIR}/src)
zel_install_library(zel_lvgl lvgl lvgl ${PROJECT_SOURCE_DIR}/platform/lvgl/include)
zel_install_library(zel_assets assets assets ${PROJECT_SOURCE_DIR}/board/include)
zel_install_library(zel_sim sim sim ${PROJECT_SOURCE_DIR}/platform/sdl/include)

# The stand-ins for what the device firmware provides (vendor SDK, logger,
# environment store): libzel_assets needs them at run time, and its headers
# include the SDK's, so they install beside it under include/zel/platform.
# The FFmpeg binder fills the media player's entry points on the desktop.
foreach(pair "zel_mi_fake;platform_mi_sdk;mi_sdk" "zel_zlog;platform_zlog;zlog"
             "zel_envstore;platform_envstore;envstore" "zel_av_binder;platform_av_binder;ffmpeg")
  list(GET pair 0 target)
  list(GET pair 1 name)
  list(GET pair 2 dir)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name} INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} EXPORT zelTargets
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      INCLUDES DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/platform)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/${dir}/include/
      DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/platform FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()

install(EXPORT zelTargets NAMESPACE zel:: DESTINATION ${ZEL_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zelConfig.cmake INSTALL_DESTINATION ${ZEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zelConfig.cmake ${PROJECT_BINARY_DIR}/zelConfigVersion.cmake
  DESTINATION ${ZEL_INSTALL_CMAKEDIR})

# The .pc files name their prefix relative to their own folder, so they stay
# right for `cmake --install --prefix` to any folder.
file(RELATIVE_PATH ZEL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZEL_PC_TO_PREFIX "${ZEL_PC_TO_PREFIX}")
foreach(pc zel zel-lvgl zel-sim)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
