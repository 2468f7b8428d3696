# Gives a program a version resource: its name, description and version in the file's properties.
#
#   mavrel_version_resource(target NAME name DESCRIPTION text VERSION a.b.c)
#
# VERSION is written as given into the texts, and as four numbers into the fixed part.
function(mavrel_version_resource target)
    cmake_parse_arguments(arg "" "NAME;DESCRIPTION;VERSION" "" ${ARGN})
    set(VERSION_NAME ${arg_NAME})
    set(VERSION_FILE_NAME ${arg_NAME}.exe)
    set(VERSION_DESCRIPTION ${arg_DESCRIPTION})
    set(VERSION_TEXT ${arg_VERSION})
    string(REGEX MATCHALL "[0-9]+" numbers "${arg_VERSION}")
    list(LENGTH numbers count)
    while(count LESS 4)
        list(APPEND numbers 0)
        math(EXPR count "${count} + 1")
    endwhile()
    list(JOIN numbers "," VERSION_NUMBERS)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
