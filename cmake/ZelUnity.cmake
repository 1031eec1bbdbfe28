# Unity builds of the libraries: their sources are compiled in batches, each
# batch as one unit, which saves most of the header parsing. On by default in
# every build: a clash between two sources then shows in the everyday build,
# not first in a sanitizer pass.
#
# A batch shares one scope, so two sources with the same file-local name (an
# anonymous-namespace helper, a static) cannot meet in one. Such sources are
# listed below and compiled alone; a new clash shows as a "redefinition"
# error and is mended by adding the file here. So are sources that must see
# the system headers first (board/src/input/tslib_read.c picks tslib's own
# time width before any header).
option(ZEL_UNITY_BUILD "Compile the libraries in unity batches" ON)
set(ZEL_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

set(ZEL_UNITY_ALONE
  src/db/internal/DBMySQL.cpp src/db/internal/DBPostgreSQL.cpp src/db/internal/DBRedis.cpp
  src/db/internal/DBSqlite.cpp src/db/internal/DB_ODBC.cpp
  src/dvc/UARTDriverBase.cpp src/base/internal/WorkerCompletions.cpp
  platform/lvgl/src/indev/lv_group.cpp platform/lvgl/src/indev/lv_indev.cpp
  board/src/input/tslib_read.c)

if(ZEL_UNITY_BUILD)
  foreach(f ${ZEL_UNITY_ALONE})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${f})
      list(APPEND zel_unity_alone_abs ${PROJECT_SOURCE_DIR}/${f})
    endif()
  endforeach()
  foreach(tgt zel_core zel_lvgl zel_assets)
    if(TARGET ${tgt})
      set_target_properties(${tgt} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZEL_UNITY_BATCH_SIZE})
      get_target_property(tgt_dir ${tgt} SOURCE_DIR)
      set_source_files_properties(${zel_unity_alone_abs} DIRECTORY ${tgt_dir}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endif()
