# Helpers shared by every target of the project.
#
# Sources are collected per folder so that adding a class never means editing a list in several places.

set(QUIVERN_PCH_HEADERS
    <QtCore/QByteArray>
    <QtCore/QDateTime>
    <QtCore/QDir>
    <QtCore/QFile>
    <QtCore/QObject>
    <QtCore/QString>
    <QtCore/QVariant>
    <functional>
    <memory>
    <vector>)

function(quivern_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(QUIVERN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# A precompiled header takes well over 100 MB, so one per target would fill the disk of a small build machine.
# One target makes it and every library reuses it (and one more, with GoogleTest, serves every test binary). The
# headers in it do not look at the per-module Qt definitions, so the targets that reuse it can safely differ there;
# -Winvalid-pch (which CMake adds) makes a build with -Werror fail should that ever change.
# quivern_pch_owner(<target> <headers>... LINK <libraries>...)
function(quivern_pch_owner target)
    cmake_parse_arguments(A "" "" "LINK" ${ARGN})
    if(TARGET ${target})
        return()
    endif()
    set(source ${CMAKE_BINARY_DIR}/${target}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Only here so that the precompiled header has a target to make it.\n")
    add_library(${target} OBJECT ${source})
    target_link_libraries(${target} PRIVATE ${A_LINK})
    target_precompile_headers(${target} PRIVATE ${A_UNPARSED_ARGUMENTS})
    quivern_warnings(${target})
endfunction()

# quivern_library(<target> <folder> [LINK <public deps>...] [PRIVATE_LINK <deps>...] [EXCLUDE <subfolder>...])
function(quivern_library target folder)
    cmake_parse_arguments(A "" "" "LINK;PRIVATE_LINK;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    foreach(ex IN LISTS A_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "/src/${folder}/${ex}/")
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${A_LINK} PRIVATE ${A_PRIVATE_LINK})
    quivern_pch_owner(quivern_pch ${QUIVERN_PCH_HEADERS} LINK Qt6::Core)
    target_precompile_headers(${target} REUSE_FROM quivern_pch)
    quivern_warnings(${target})
endfunction()

# quivern_tests(<subsystem> LINK <libraries>...): one GoogleTest binary per subsystem, from tests/<subsystem>/.
function(quivern_tests subsystem)
    cmake_parse_arguments(A "" "" "LINK" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/tests/${subsystem}/*.cpp ${CMAKE_SOURCE_DIR}/tests/${subsystem}/*.h)
    if(NOT sources)
        return()
    endif()
    set(target test_${subsystem})
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE quivern_testsupport ${A_LINK})
    target_compile_definitions(${target} PRIVATE QUIVERN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    quivern_pch_owner(quivern_test_pch ${QUIVERN_PCH_HEADERS} <gtest/gtest.h>
        LINK Qt6::Core GTest::gtest)
    target_precompile_headers(${target} REUSE_FROM quivern_test_pch)
    if(QUIVERN_UNITY_TESTS)
        quivern_unity(${target})
    endif()
    quivern_warnings(${target})
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 120
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${subsystem} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

set(QUIVERN_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch of the targets compiled in batches (0: one per target)")

# quivern_unity(<target>): the target's files are compiled in batches, each batch as one unit. Files of one batch
# share a unit, so names in their anonymous namespaces must differ; a file that cannot share one is marked with
# the source property SKIP_UNITY_BUILD_INCLUSION.
function(quivern_unity target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                               UNITY_BUILD_BATCH_SIZE ${QUIVERN_UNITY_BATCH_SIZE})
    # Inside a batch each file is an included one, for which GCC warns about fixtures (anonymous namespace) that
    # the test macros derive from.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# quivern_benchmark(<name> LINK <libraries>...): a Google Benchmark binary from benchmarks/<name>/ (built, not run by
# CI). All of them share one compiled main and the libraries' precompiled header, and their data (templates,
# configuration database) is built before them.
function(quivern_benchmark name)
    cmake_parse_arguments(A "" "" "LINK" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/benchmarks/${name}/*.cpp)
    if(NOT sources)
        return()
    endif()
    if(NOT TARGET quivern_benchmark_main)
        add_library(quivern_benchmark_main OBJECT ${CMAKE_SOURCE_DIR}/benchmarks/common/BenchmarkMain.cpp)
        target_link_libraries(quivern_benchmark_main PUBLIC benchmark::benchmark Qt6::Widgets SQLite::SQLite3)
        # The floors every benchmark may compare with (common/Floors.h).
        target_include_directories(quivern_benchmark_main PUBLIC ${CMAKE_SOURCE_DIR}/benchmarks)
        target_precompile_headers(quivern_benchmark_main REUSE_FROM quivern_pch)
        quivern_warnings(quivern_benchmark_main)
    endif()
    add_executable(bench_${name} ${sources})
    target_link_libraries(bench_${name} PRIVATE quivern_benchmark_main ${A_LINK})
    target_precompile_headers(bench_${name} REUSE_FROM quivern_pch)
    quivern_warnings(bench_${name})
    if(TARGET quivern_resources)
        add_dependencies(bench_${name} quivern_resources)
    endif()
endfunction()
