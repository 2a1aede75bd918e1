# Shared build settings: warnings, ccache and the helpers every package uses.

find_program(QUILLET_CCACHE ccache)
if(QUILLET_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUILLET_CCACHE})
endif()

# Qt's lower-case keywords (emit, slots, signals) are macros that clash with
# ordinary names; we spell them Q_EMIT, Q_SLOTS and Q_SIGNALS instead.
add_compile_definitions(QT_NO_KEYWORDS)

add_library(quillet_warnings INTERFACE)
target_compile_options(quillet_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# CI turns warnings into errors, so a new warning cannot land unnoticed.
option(QUILLET_WERROR "Treat compiler warnings as errors" OFF)
if(QUILLET_WERROR)
  target_compile_options(quillet_warnings INTERFACE -Werror)
endif()

# quillet_package(NAME SOURCES... [LIBS ...])
# A static library whose headers sit next to its sources.
function(quillet_package name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY QUILLET_PACKAGES ${name})
  target_include_directories(${name} PUBLIC ${QUILLET_SOURCE_ROOT} ${QUILLET_GENERATED_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE quillet_warnings)
endfunction()

# quillet_test(NAME SOURCES... LIBS ...)
# A GoogleTest program registered with CTest, one CTest entry per test case.
function(quillet_test name)
  if(NOT QUILLET_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock quillet_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
