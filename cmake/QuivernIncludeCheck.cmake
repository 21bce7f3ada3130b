# Headers that compile only thanks to the shared precompiled header: a file that uses a class the precompiled
# header brings in, without including it, builds here but breaks in any build without that header (another
# compiler, a tool reading single files, a change of what the precompiled header holds). The target below compiles
# chosen sources of the libraries once more without it, syntax only (cheap: no code, no debug information):
#  - the files that once broke this way, and
#  - every file that names QDir, QFile or QDateTime (classes that other Qt headers mostly only declare) while
#    neither it nor its own header includes that class's header; a header is checked through a file that includes
#    only it.
# It is part of the default build, so every build (CI's included) keeps these files standing alone. Called at the
# end of src/CMakeLists.txt, where the packages the libraries use are known.
option(QUIVERN_INCLUDE_CHECK "Compile sources at risk once more without the precompiled header" ON)

function(quivern_include_check)
    set(libraries quivern_platform quivern_store quivern_model quivern_shell_logic quivern_shell quivern_browser
        quivern_sync quivern_sync_ui quivern_backup quivern_backup_ui quivern_sharing quivern_sharing_ui)
    set(present)
    foreach(library IN LISTS libraries)
        if(TARGET ${library})
            list(APPEND present ${library})
        endif()
    endforeach()
    if(NOT QUIVERN_INCLUDE_CHECK OR NOT present)
        return()
    endif()
    set(src ${CMAKE_SOURCE_DIR}/src)
    set(checked
        ${src}/platform/AtomicFile.cpp ${src}/store/files/iOSMacImage.cpp ${src}/store/records/ManagedObjectModel.cpp
        ${src}/sync/dropbox/DbxLocalCoordinationConsumer.cpp ${src}/shell/workflows/ChangePasswordWorkFlow.h)
    file(GLOB_RECURSE candidates CONFIGURE_DEPENDS ${src}/*.cpp ${src}/*.h)
    list(FILTER candidates EXCLUDE REGEX "/src/(app|backend)/")
    set(edge "[^A-Za-z0-9_]")
    foreach(file IN LISTS candidates)
        file(READ ${file} text)
        set(own "")
        string(REGEX REPLACE "\\.cpp$" ".h" header ${file})
        if(NOT header STREQUAL file AND EXISTS ${header})
            file(READ ${header} own)
        endif()
        foreach(class QDir QFile QDateTime)
            if(text MATCHES "${edge}${class}${edge}" AND NOT "${text}${own}" MATCHES "#include <${class}")
                list(APPEND checked ${file})
                break()
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES checked)
    set(sources)
    foreach(file IN LISTS checked)
        if(file MATCHES "\\.h$")
            file(RELATIVE_PATH relative ${src} ${file})
            string(MAKE_C_IDENTIFIER ${relative} name)
            set(unit ${CMAKE_BINARY_DIR}/include-check/${name}.cpp)
            file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${relative}\"\n")
            list(APPEND sources ${unit})
        else()
            list(APPEND sources ${file})
        endif()
    endforeach()
    # The libraries' include folder and the packages they build on, without linking the libraries themselves: the
    # check waits for no library to be built.
    add_library(quivern_include_check OBJECT ${sources})
    target_include_directories(quivern_include_check PRIVATE ${src})
    foreach(package Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Svg Qt6::Network Qt6::DBus Qt6::Pdf PkgConfig::SECRET)
        if(TARGET ${package})
            target_link_libraries(quivern_include_check PRIVATE ${package})
        endif()
    endforeach()
    foreach(library IN LISTS present)
        target_compile_definitions(quivern_include_check PRIVATE
            $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    set_target_properties(quivern_include_check PROPERTIES
        DISABLE_PRECOMPILE_HEADERS ON AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF
        CXX_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/syntax-only.sh)
    quivern_warnings(quivern_include_check)
    list(LENGTH sources count)
    message(STATUS "Include check: ${count} files compiled without the precompiled header")
endfunction()
