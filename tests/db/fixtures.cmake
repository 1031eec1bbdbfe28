# A stand-in SQLite library that lacks one of the bound entry points.
add_library(zt_fake_sqlite SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/fake_sqlite.c)
add_dependencies(test_db_registry zt_fake_sqlite)
