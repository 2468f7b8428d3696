# Registers Windows test programs with CTest, run under Wine.
#
#   add_wine_test(NAME name COMMAND target [args...] [PREFIX prefix] [EXCLUSIVE] [TIMEOUT seconds])
#
# Every prefix is a Wine installation of its own below build/windows/wine/, with its own
# wineserver and so its own desktop: windows of one prefix are invisible to programs of another.
# Tests that look for windows by class (the scanner's main application, message boxes, dialogs)
# use a prefix of their own and EXCLUSIVE, which keeps tests of that prefix from running at the
# same time. After the last test of a prefix, that prefix's wineserver is stopped.

set(WINE_RUN ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
set(WINE_PREFIX_ROOT ${CMAKE_BINARY_DIR}/wine)

function(add_wine_test)
    cmake_parse_arguments(arg "EXCLUSIVE" "NAME;PREFIX;TIMEOUT" "COMMAND" ${ARGN})
    if(NOT arg_PREFIX)
        set(arg_PREFIX default)
    endif()
    list(POP_FRONT arg_COMMAND target)
    set(prefix_dir ${WINE_PREFIX_ROOT}/${arg_PREFIX})
    add_test(NAME ${arg_NAME}
        COMMAND ${WINE_RUN} ${prefix_dir} $<TARGET_FILE:${target}> ${arg_COMMAND})
    set_property(TEST ${arg_NAME} APPEND PROPERTY FIXTURES_REQUIRED wine-${arg_PREFIX})
    if(arg_EXCLUSIVE)
        set_property(TEST ${arg_NAME} APPEND PROPERTY RESOURCE_LOCK wine-${arg_PREFIX})
    endif()
    if(arg_TIMEOUT)
        set_property(TEST ${arg_NAME} PROPERTY TIMEOUT ${arg_TIMEOUT})
    endif()

    get_property(stopped GLOBAL PROPERTY MAVREL_WINE_PREFIXES)
    if(NOT arg_PREFIX IN_LIST stopped)
        set_property(GLOBAL APPEND PROPERTY MAVREL_WINE_PREFIXES ${arg_PREFIX})
        add_test(NAME wine-stop-${arg_PREFIX}
            COMMAND env WINEPREFIX=${prefix_dir} sh -c "[ ! -d \"$WINEPREFIX\" ] || wineserver -k || true")
        set_property(TEST wine-stop-${arg_PREFIX} PROPERTY FIXTURES_CLEANUP wine-${arg_PREFIX})
    endif()
endfunction()
