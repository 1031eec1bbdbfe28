# Cross compiling for the device: 32-bit ARM, hard float, with Debian's
# cross compilers (gcc-arm-linux-gnueabihf, g++-arm-linux-gnueabihf).
#
# Libraries come from one of two places:
# - Debian's armhf packages installed beside the host's (multiarch, what
#   scripts/device-build.sh installs): libraries and pkg-config files under
#   /usr/lib/arm-linux-gnueabihf, headers in /usr/include (shared by all
#   architectures) and /usr/include/arm-linux-gnueabihf. The folders of
#   every other architecture, the host's among them, are never searched;
#   a package whose headers carry the host's facts (one that cannot be
#   installed for armhf beside the host's) must not be used at all.
# - a vendor's sysroot, given as -DCMAKE_SYSROOT=DIR: everything is searched
#   inside it only.
#
# Test programs and tools built with this file run under qemu-arm (the
# emulator CMake puts in front of them); run them only inside the sandbox
# of scripts/device-sandbox.sh.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZEL_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${ZEL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZEL_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZEL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

if(CMAKE_SYSROOT)
  set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
  set(ENV{PKG_CONFIG_LIBDIR}
    "${CMAKE_SYSROOT}/usr/lib/${ZEL_CROSS_TRIPLET}/pkgconfig:${CMAKE_SYSROOT}/usr/lib/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
  set(zel_emulator_args -L ${CMAKE_SYSROOT})
else()
  # The other architectures' library and header folders (/usr/lib/x86_64-linux-gnu, ...).
  file(GLOB zel_other_arch_dirs LIST_DIRECTORIES true
    /usr/lib/*-linux-gnu* /lib/*-linux-gnu* /usr/include/*-linux-gnu*)
  list(FILTER zel_other_arch_dirs EXCLUDE REGEX "/${ZEL_CROSS_TRIPLET}$")
  set(CMAKE_IGNORE_PATH ${zel_other_arch_dirs})
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${ZEL_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
  # The multiarch loader (/lib/ld-linux-armhf.so.3) and libraries: qemu-arm
  # needs no -L. (-L /usr/arm-linux-gnueabihf, the cross compiler's older C
  # library, fails every program linked against the multiarch one.)
  set(zel_emulator_args)
endif()
# pkg-config reads only the folders above.
set(ENV{PKG_CONFIG_PATH} "")

find_program(ZEL_QEMU_ARM qemu-arm)
if(ZEL_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEL_QEMU_ARM} ${zel_emulator_args})
endif()

# GCC notes, at every std::vector growth, that a 64-bit element passes
# differently than before GCC 7.1: everything here is built by one
# compiler, so the note says nothing about this build.
set(CMAKE_C_FLAGS_INIT "-Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
