# GoogleTest from Debian: the installed build for native builds, the packaged
# sources (/usr/src/googletest) when cross-compiling.
if(CMAKE_CROSSCOMPILING)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
        add_library(GTest::gmock ALIAS gmock)
    endif()
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# One ctest entry per test program. Starting a test process (a Qt one above
# all) costs more than most of its cases, so each program runs whole; its
# output names every failing case, and `ctest --output-on-failure` shows it.
# Labels: unit (plain C++), ui (offscreen windows), e2e (a real X server),
# slow (side builds, fuzzing, packaging); `ctest -L "unit|ui"` is the fast loop.
# ALONE names a gtest filter of cases that load the whole machine on purpose
# (every processor kept busy): they run as an entry of their own, target.alone,
# with nothing else beside them, so they neither starve the tests that time
# how fast a window answers nor are lent processors by them.
function(vintrel_add_gtest target)
    cmake_parse_arguments(arg "" "ALONE" "LABELS;ENVIRONMENT" ${ARGN})
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    set(tests ${target})
    if(arg_ALONE)
        add_test(NAME ${target} COMMAND ${target} --gtest_color=no --gtest_filter=-${arg_ALONE})
        add_test(NAME ${target}.alone COMMAND ${target} --gtest_color=no --gtest_filter=${arg_ALONE})
        set_tests_properties(${target}.alone PROPERTIES RUN_SERIAL TRUE)
        list(APPEND tests ${target}.alone)
    else()
        add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
    endif()
    set_tests_properties(${tests} PROPERTIES LABELS "${arg_LABELS}")
    if(arg_ENVIRONMENT)
        set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
endfunction()
