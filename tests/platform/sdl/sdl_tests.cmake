# The desktop host's tests open windows on SDL's dummy video driver and push
# SDL events themselves.
if(TARGET test_platform_sdl_host)
  find_package(SDL2 REQUIRED)
  target_link_libraries(test_platform_sdl_host PRIVATE zel_sim zel_lvgl_testkit zel_lvgl_scenes SDL2::SDL2)
endif()

# The simulator's screenshot is the headless shot of the same scene, byte for byte.
if(TARGET zel-sim AND TARGET zel-lvgl-shot)
  add_test(NAME SimTool.ScreenshotEqualsHeadlessShot
    COMMAND sh -c "d=$(mktemp -d) && SDL_VIDEODRIVER=dummy \"$0\" --size 320x240 --scene plain_page --screenshot \"$d/a.png\" && \"$1\" --size 320x240 --scene plain_page \"$d/b.png\" && cmp \"$d/a.png\" \"$d/b.png\"; r=$?; rm -rf \"$d\"; exit $r"
      $<TARGET_FILE:zel-sim> $<TARGET_FILE:zel-lvgl-shot>)
  add_test(NAME SimTool.BadOptionExitsWith2
    COMMAND sh -c "SDL_VIDEODRIVER=dummy \"$0\" --rotation 45 --scene plain_page; test $? -eq 2" $<TARGET_FILE:zel-sim>)
  set_tests_properties(SimTool.ScreenshotEqualsHeadlessShot SimTool.BadOptionExitsWith2 PROPERTIES LABELS "platform_sdl;standalone" TIMEOUT 60)
endif()
