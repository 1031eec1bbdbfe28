# The ODBC tests run against the "[SQL Server]" driver aliases that
# scripts/services.sh writes. unixODBC reads its ini files once per process,
# so each alias has test programs of its own, and every test of such a
# program gets ODBCSYSINI (and what its driver needs) in its environment.
# The folders are known only when ctest runs, so the properties are set by a
# script ctest includes after the discovered tests.
set(_zel_odbc_env ${CMAKE_CURRENT_BINARY_DIR}/odbc_environment.cmake)
file(WRITE ${_zel_odbc_env} [=[
if(test_db_odbc_sqlite_TESTS)
  set_tests_properties(${test_db_odbc_sqlite_TESTS} PROPERTIES
    ENVIRONMENT "ODBCSYSINI=$ENV{ZEL_ODBC_SQLITE_DIR}")
endif()
# psqlODBC hands "host,port" to libpq as a list of hosts, so the port comes
# from PGPORT; PGCONNECT_TIMEOUT bounds a connect that would hang.
if(test_db_odbc_pg_TESTS)
  set_tests_properties(${test_db_odbc_pg_TESTS} PROPERTIES
    ENVIRONMENT "ODBCSYSINI=$ENV{ZEL_ODBC_PG_DIR};PGPORT=$ENV{ZEL_PG_PORT};PGCONNECT_TIMEOUT=5")
endif()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_zel_odbc_env})
