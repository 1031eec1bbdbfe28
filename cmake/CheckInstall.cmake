# Run by the install_outside test (cmake -P): uses the build in BIN as a user
# of an installed zel would. Arguments: BIN, SRC, LIBDIR, GENERATOR, CC, CXX,
# LAUNCHER (compiler launcher for the header check, may be empty), SAN_FLAGS
# (the sanitizer flags of a sanitizer build, else empty).
set(work ${BIN}/install-check)
set(prefix ${work}/prefix)
file(REMOVE_RECURSE ${work})

function(run what)
  cmake_parse_arguments(R "" "DIR" "" ${ARGN})
  if(NOT R_DIR)
    set(R_DIR ${work})
  endif()
  execute_process(COMMAND ${R_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${R_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${work})
run("cmake --install" ${CMAKE_COMMAND} --install ${BIN} --prefix ${prefix})

# What was installed: the libraries with their sonames, the headers, the
# package files, and nothing internal.
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
foreach(f ${installed})
  if(f MATCHES "(^|/)internal/|[Tt]est[Kk]it|TestSupport|(^|/)tests?/")
    message(FATAL_ERROR "internal file installed: ${f}")
  endif()
endforeach()
foreach(f ${LIBDIR}/libzel_core.so.0 ${LIBDIR}/libzel_lvgl.so.0 ${LIBDIR}/libzel_assets.so.0
          ${LIBDIR}/libzel_core.so ${LIBDIR}/libzel_sim.so.0
          include/zel/base/HmiAppBase.h include/zel/dvc/UARTDriverBase.h
          include/zel/lvgl/lvgl.h include/zel/assets/zel_assets.h include/zel/sim/zel_sim.h
          ${LIBDIR}/cmake/zel/zelConfig.cmake ${LIBDIR}/cmake/zel/zelConfigVersion.cmake
          ${LIBDIR}/cmake/zel/zelTargets.cmake
          ${LIBDIR}/pkgconfig/zel.pc ${LIBDIR}/pkgconfig/zel-lvgl.pc ${LIBDIR}/pkgconfig/zel-sim.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

set(san_args)
separate_arguments(san_list UNIX_COMMAND "${SAN_FLAGS}")
if(SAN_FLAGS)
  set(san_args "-DCMAKE_CXX_FLAGS=${SAN_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SAN_FLAGS}"
               "-DCMAKE_MODULE_LINKER_FLAGS=${SAN_FLAGS}")
endif()

# The application and its plug-in through find_package(zel): nothing but the
# prefix is given (and the sanitizer flags in a sanitizer build).
set(out ${work}/outside)
# The tree's compilers: a sanitizer runtime must be the one the libraries
# were built with.
run("configure examples/outside" ${CMAKE_COMMAND} -S ${SRC}/examples/outside -B ${out} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} ${san_args})
run("build examples/outside" ${CMAKE_COMMAND} --build ${out})
run("run outside_app" ${out}/outside_app DIR ${out})
message(STATUS "${run_output}")
if(NOT run_output MATCHES "outside: sim1_value reads 42 through the plug-in")
  message(FATAL_ERROR "outside_app did not read its value:\n${run_output}")
endif()
# ... and in the desktop window (zel::sim) on SDL's dummy video driver,
# saving what the window shows.
file(REMOVE ${out}/window.png)
run("run outside_app --window" ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy
    ${out}/outside_app --window --screenshot window.png DIR ${out})
message(STATUS "${run_output}")
if(NOT run_output MATCHES "outside: the window saved to window.png" OR NOT EXISTS ${out}/window.png)
  message(FATAL_ERROR "outside_app --window saved no screenshot:\n${run_output}")
endif()
file(READ ${out}/window.png png_head LIMIT 8 HEX)
if(NOT png_head STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "outside_app --window: window.png is not a PNG file")
endif()

# The same application through pkg-config, linked with the run path the
# README gives, so that it finds the libraries without LD_LIBRARY_PATH.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run("pkg-config" pkg-config --cflags --libs zel zel-sim)
string(STRIP "${run_output}" pc_line)
message(STATUS "pkg-config --cflags --libs zel zel-sim: ${pc_line}")
separate_arguments(pc_flags UNIX_COMMAND "${pc_line}")
run("pkg-config libdir" pkg-config --variable=libdir zel)
string(STRIP "${run_output}" pc_libdir)
run("build with pkg-config" ${CXX} -std=c++17 ${san_list} ${SRC}/examples/outside/app.cpp ${pc_flags}
    -Wl,-rpath,${pc_libdir} -o ${out}/outside_app_pc)
run("run outside_app_pc" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${out}/outside_app_pc DIR ${out})
if(NOT run_output MATCHES "outside: sim1_value reads 42 through the plug-in")
  message(FATAL_ERROR "outside_app_pc did not read its value:\n${run_output}")
endif()

# Every installed header compiles alone; a compile check, the same in every
# build, so the sanitizer builds skip it.
if(NOT SAN_FLAGS)
  set(launcher)
  if(LAUNCHER)
    set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
  endif()
  # The tree's compilers here too: the package answers only a compiler of
  # its own architecture (the device build's is 32-bit ARM).
  run("configure the header check" ${CMAKE_COMMAND} -S ${SRC}/tests/install/headers -B ${work}/headers
      -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DZEL_HEADERS=${prefix}/include/zel
      -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} ${launcher})
  run("compile every installed header alone" ${CMAKE_COMMAND} --build ${work}/headers)
endif()
