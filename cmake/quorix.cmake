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
                       ENVIRONMENT "XDG_CONFIG_HOME=/dev/null/quorix-tests" DISCOVERY_TIMEOUT 60)
endfunction()
