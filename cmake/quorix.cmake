# quorix_module(<name> [deps...]): a static library of every .cpp in the folder.
function(quorix_module name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(quorix_${name} STATIC ${srcs})
    target_include_directories(quorix_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quorix_${name} PUBLIC ${ARGN} Threads::Threads)
  else()
    add_library(quorix_${name} INTERFACE)
    target_include_directories(quorix_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quorix_${name} INTERFACE ${ARGN} Threads::Threads)
  endif()
endfunction()

# The tests' temporary files go to one folder of this build tree's own (TMPDIR),
# made afresh before the tests and checked empty after them: a test that leaves
# a file or folder behind fails the run. It lies beside the other temporary
# folders, not in the tree, so that a test's child running as nobody reaches it.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(tmp_base "$ENV{TMPDIR}")
else()
  set(tmp_base /tmp)
endif()
string(SHA1 tree_id "${CMAKE_BINARY_DIR}")
string(SUBSTRING ${tree_id} 0 10 tree_id)
set(QUORIX_TEST_TMPDIR ${tmp_base}/quorix-tests-${tree_id})
set(QUORIX_TEST_SCRATCH_PROPERTIES ENVIRONMENT_MODIFICATION "TMPDIR=set:${QUORIX_TEST_TMPDIR}"
                                   FIXTURES_REQUIRED quorix_scratch)

# quorix_test_scratch(<tests...>): the tests use that folder and are checked.
function(quorix_test_scratch)
  set_tests_properties(${ARGN} PROPERTIES ${QUORIX_TEST_SCRATCH_PROPERTIES})
endfunction()

# quorix_unit_test(<name> LIBS <libs...> [LABELS <labels...>]): a GoogleTest binary
# from every .cpp in the folder, registered with ctest.
function(quorix_unit_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quorix_test_support GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # A test that has no cfg folder of its own must not fall back on the real
  # user's folder: the configuration home points below a file, so none can be made.
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}"
                       ENVIRONMENT "XDG_CONFIG_HOME=/dev/null/quorix-tests"
                       ${QUORIX_TEST_SCRATCH_PROPERTIES} DISCOVERY_TIMEOUT 60)
endfunction()
