# pbx_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [TIMEOUT s] [BOTH_BACKENDS] [BOTH_LINKS])
# Every test is a QtTest executable registered with CTest; windows render offscreen.
# BOTH_BACKENDS registers it a second time as NAME_pg, whose database fixture
# uses a scratch database on the PostgreSQL test server (scripts/pg-cluster);
# without that server configured, NAME_pg counts as skipped (not under CI).
# BOTH_LINKS registers it a second time as NAME_serial, which talks to the
# exchange simulator over a socat pty pair instead of TCP (PBX_TEST_LINK).
function(pbx_add_test name)
  cmake_parse_arguments(T "BOTH_BACKENDS;BOTH_LINKS" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen;PBX_SOURCE_DIR=${PROJECT_SOURCE_DIR};PBX_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(PBX_SANITIZE)
    # The sanitizer build runs two to three times slower: the bounds of the
    # tests' waits (tests/testtime.h) and of the whole test stretch with it.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
    string(APPEND env ";PBX_TEST_TIME_SCALE=3")
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  if(T_BOTH_BACKENDS)
    # Every test function gets a database of its own on the server.
    math(EXPR pg_timeout "${T_TIMEOUT} * 3")
    add_test(NAME ${name}_pg COMMAND ${name})
    set_tests_properties(${name}_pg PROPERTIES
      TIMEOUT ${pg_timeout}
      SKIP_RETURN_CODE 77
      ENVIRONMENT "${env};PBX_TEST_BACKEND=postgres")
  endif()
  if(T_BOTH_LINKS)
    # 1200 baud and 200 ms between commands: the serial run takes longer.
    math(EXPR serial_timeout "${T_TIMEOUT} * 2")
    add_test(NAME ${name}_serial COMMAND ${name})
    set_tests_properties(${name}_serial PROPERTIES
      TIMEOUT ${serial_timeout}
      ENVIRONMENT "${env};PBX_TEST_LINK=serial")
  endif()
endfunction()
