# Checks that pictures decode and show something (the tour's pages).
add_executable(png_probe ${CMAKE_CURRENT_LIST_DIR}/png_probe.cpp)
target_link_libraries(png_probe PRIVATE zel_lvgl)

# Runs the feature tour in a fresh temporary working directory;
# it exits 0 only when its steps came in the right order. The examples are
# added after the tests and are not built in the sanitizer builds, so the
# tests are declared once the top directory is complete, and only with the tour.

function(zel_add_tour_test)
  if(TARGET tour)
    # Each page written as a picture that decodes and shows something; with
    # the media player, the home page shows a picture of the tour's clip in
    # the media widget's area.
    set(media_probe "")
    if(TARGET zel_mediagen)
      set(media_probe "--clip 600 10 160 96")
    endif()
    add_test(NAME examples_tour_pages
      COMMAND sh -c "d=$(mktemp -d) && cd \"$d\" && \"$0\" --pages pages && \"$1\" ${media_probe} pages/01-home.png pages/02-second.png pages/03-PageSetting.png pages/04-PageSysInfo.png pages/16-PageWifiTest.png pages/cell-editor.png pages/browse-mode.png pages/file-manager.png; rc=$?; rm -rf \"$d\"; exit $rc"
        $<TARGET_FILE:tour> $<TARGET_FILE:png_probe>)
    # The window on SDL's dummy driver, driven by a replay file.
    add_test(NAME examples_tour_window
      COMMAND sh ${CMAKE_SOURCE_DIR}/tests/examples/tour_window_check.sh $<TARGET_FILE:tour>
        ${CMAKE_SOURCE_DIR}/tests/examples/tour_replay.txt)
    # No usable video driver: the pages are written instead.
    add_test(NAME examples_tour_window_fallback
      COMMAND sh -c "d=$(mktemp -d) && cd \"$d\" && SDL_VIDEODRIVER=no-such-driver \"$0\" --window --pages pages && \"$1\" pages/01-home.png pages/02-second.png pages/03-PageSetting.png pages/04-PageSysInfo.png pages/cell-editor.png pages/browse-mode.png pages/file-manager.png; rc=$?; rm -rf \"$d\"; exit $rc"
        $<TARGET_FILE:tour> $<TARGET_FILE:png_probe>)
    set_tests_properties(examples_tour_pages examples_tour_window examples_tour_window_fallback
      PROPERTIES TIMEOUT 90 LABELS examples)
    # With the media player: the window shows the tour's clip moving (two
    # shots of the home page some 300 ms apart).
    if(TARGET zel_mediagen)
      add_test(NAME examples_tour_window_media
        COMMAND sh -c "d=$(mktemp -d) && cd \"$d\" && SDL_VIDEODRIVER=dummy \"$0\" --window --replay \"$2\" > out.txt 2>&1 && \"$1\" --moving 600 10 160 96 home-1.png home-2.png; rc=$?; [ $rc -eq 0 ] || cat out.txt; rm -rf \"$d\"; exit $rc"
          $<TARGET_FILE:tour> $<TARGET_FILE:png_probe> ${CMAKE_SOURCE_DIR}/tests/examples/tour_media_replay.txt)
      set_tests_properties(examples_tour_window_media PROPERTIES TIMEOUT 90 LABELS examples)
    endif()
    add_test(NAME examples_tour
      COMMAND sh -c "d=$(mktemp -d) && cd \"$d\" && \"$0\"; rc=$?; rm -rf \"$d\"; exit $rc" $<TARGET_FILE:tour>)
    set_tests_properties(examples_tour PROPERTIES TIMEOUT 60 LABELS examples
      PASS_REGULAR_EXPRESSION "tour: all steps in order")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zel_add_tour_test)
