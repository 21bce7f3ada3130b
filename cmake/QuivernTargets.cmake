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
    target_precompile_headers(${target} PRIVATE ${QUIVERN_PCH_HEADERS})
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
    target_precompile_headers(${target} PRIVATE ${QUIVERN_PCH_HEADERS} <gtest/gtest.h>)
    quivern_warnings(${target})
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 120
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${subsystem} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# quivern_benchmark(<name> LINK <libraries>...): a Google Benchmark binary from benchmarks/<name>/ (built, not run by CI).
function(quivern_benchmark name)
    cmake_parse_arguments(A "" "" "LINK" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/benchmarks/${name}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(bench_${name} ${sources} ${CMAKE_SOURCE_DIR}/benchmarks/common/BenchmarkMain.cpp)
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${A_LINK})
    quivern_warnings(bench_${name})
endfunction()
