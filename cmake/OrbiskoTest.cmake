# orbisko_add_test(NAME KIND SOURCES... LIBS ...)
#   KIND gtest: a GoogleTest program; KIND qtest: a Qt Test program (run headless).
find_package(GTest REQUIRED)
function(orbisko_add_test name kind)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  if(TARGET orbisko-decoder) # pictures of metafiles are drawn by it
    add_dependencies(${name} orbisko-decoder)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ORBISKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORBISKO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Tests compute expected wheel coordinates the way core does (sums rounded to nearest-even), so
  # they are built without fused multiply-adds too.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE -ffp-contract=off)
  elseif(MSVC)
    target_compile_options(${name} PRIVATE /fp:precise)
  endif()
  if(kind STREQUAL "gtest")
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${kind} TIMEOUT 120)
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${kind} TIMEOUT 300)
  endif()
endfunction()
