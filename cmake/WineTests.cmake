# Registers Windows test programs and the shell scripts that drive them with CTest.
#
#   add_wine_test(NAME name COMMAND target [args...] [PREFIX prefix] [EXCLUSIVE] [TIMEOUT seconds]
#                 [SHARDS count])
#   add_wine_script_test(NAME name SCRIPT file [ARGS args...] [PREFIX prefix] [EXCLUSIVE] [TIMEOUT seconds])
#
# Cross-built, they run under Wine. Every prefix is a Wine installation of its own below
# build/windows/wine/, made from one template (cmake/wine-run.sh), with its own registry, its own
# wineserver and so its own desktop: windows of one prefix are invisible to programs of another.
# Tests that look for windows by class (the scanner's main application, message boxes, dialogs)
# use a prefix of their own and EXCLUSIVE, which keeps tests of that prefix from running at the
# same time. After the last test of a prefix, that prefix's wineserver is stopped. SHARDS splits a
# program's cases into that many tests, name_1_of_count and on, in prefixes prefix-1 and on. A script gets the Wine wrapper and its prefix folder as its first two
# arguments. Built on Windows itself, the programs run directly and the scripts, which are about
# Wine, are left out.

set(WINE_RUN ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
set(WINE_PREFIX_ROOT ${CMAKE_BINARY_DIR}/wine)

# The template every prefix is made from (see wine-run.sh), made once before the first prefix;
# a whole one made by the installed Wine is kept from an earlier run.
if(CMAKE_CROSSCOMPILING)
    add_test(NAME wine-template COMMAND ${WINE_RUN} --template)
    set_property(TEST wine-template PROPERTY FIXTURES_SETUP wine-template)
endif()

# Ties a test to its prefix: made afresh from the template before the first test of a run that
# uses it, so that no test finds what a test of an earlier run left there; locked when EXCLUSIVE;
# after the last, its wineserver stopped and the template checked for files written through it.
function(mavrel_use_wine_prefix test prefix exclusive)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine-${prefix})
    if(exclusive)
        set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK wine-${prefix})
    endif()
    get_property(known GLOBAL PROPERTY MAVREL_WINE_PREFIXES)
    if(NOT prefix IN_LIST known)
        set_property(GLOBAL APPEND PROPERTY MAVREL_WINE_PREFIXES ${prefix})
        add_test(NAME wine-make-${prefix} COMMAND ${WINE_RUN} --fresh ${WINE_PREFIX_ROOT}/${prefix})
        set_tests_properties(wine-make-${prefix} PROPERTIES
            FIXTURES_SETUP wine-${prefix} FIXTURES_REQUIRED wine-template)
        add_test(NAME wine-stop-${prefix} COMMAND ${WINE_RUN} --stop ${WINE_PREFIX_ROOT}/${prefix})
        set_property(TEST wine-stop-${prefix} PROPERTY FIXTURES_CLEANUP wine-${prefix})
    endif()
endfunction()

function(add_wine_test)
    cmake_parse_arguments(arg "EXCLUSIVE" "NAME;PREFIX;TIMEOUT;SHARDS" "COMMAND" ${ARGN})
    if(NOT arg_PREFIX)
        set(arg_PREFIX default)
    endif()
    if(arg_SHARDS GREATER 1)
        # A program whose cases spend their time waiting (on the scanner's fixed waits, on
        # windows) runs as shards side by side, each in a prefix of its own; GoogleTest gives each
        # shard its share of the cases.
        set(options "")
        if(arg_EXCLUSIVE)
            list(APPEND options EXCLUSIVE)
        endif()
        if(arg_TIMEOUT)
            list(APPEND options TIMEOUT ${arg_TIMEOUT})
        endif()
        math(EXPR last "${arg_SHARDS} - 1")
        foreach(index RANGE ${last})
            math(EXPR number "${index} + 1")
            set(shard ${arg_NAME}_${number}_of_${arg_SHARDS})
            add_wine_test(NAME ${shard} COMMAND ${arg_COMMAND} PREFIX ${arg_PREFIX}-${number} ${options})
            set_property(TEST ${shard} APPEND PROPERTY ENVIRONMENT
                GTEST_TOTAL_SHARDS=${arg_SHARDS} GTEST_SHARD_INDEX=${index})
        endforeach()
        return()
    endif()
    list(POP_FRONT arg_COMMAND target)
    if(CMAKE_CROSSCOMPILING)
        # CTest starts a cross-built program through its emulator: the Wine wrapper, in the
        # prefix the program's tests use. A program whose tests use two prefixes names the
        # wrapper itself for the second.
        get_property(emulated TARGET ${target} PROPERTY MAVREL_WINE_PREFIX)
        if(NOT emulated)
            set_property(TARGET ${target} PROPERTY MAVREL_WINE_PREFIX ${arg_PREFIX})
            set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${WINE_RUN} ${WINE_PREFIX_ROOT}/${arg_PREFIX})
            set(emulated ${arg_PREFIX})
        endif()
        if(emulated STREQUAL arg_PREFIX)
            add_test(NAME ${arg_NAME} COMMAND ${target} ${arg_COMMAND})
        else()
            add_test(NAME ${arg_NAME}
                COMMAND ${WINE_RUN} ${WINE_PREFIX_ROOT}/${arg_PREFIX} $<TARGET_FILE:${target}> ${arg_COMMAND})
        endif()
        mavrel_use_wine_prefix(${arg_NAME} ${arg_PREFIX} "${arg_EXCLUSIVE}")
    else()
        add_test(NAME ${arg_NAME} COMMAND ${target} ${arg_COMMAND})
        if(arg_EXCLUSIVE)
            set_property(TEST ${arg_NAME} PROPERTY RESOURCE_LOCK desktop)
        endif()
    endif()
    if(arg_TIMEOUT)
        set_property(TEST ${arg_NAME} PROPERTY TIMEOUT ${arg_TIMEOUT})
    endif()
endfunction()

function(add_wine_script_test)
    cmake_parse_arguments(arg "EXCLUSIVE" "NAME;SCRIPT;PREFIX;TIMEOUT" "ARGS" ${ARGN})
    if(NOT CMAKE_CROSSCOMPILING)
        return()
    endif()
    if(NOT arg_PREFIX)
        set(arg_PREFIX default)
    endif()
    add_test(NAME ${arg_NAME} COMMAND ${arg_SCRIPT} ${WINE_RUN} ${WINE_PREFIX_ROOT}/${arg_PREFIX} ${arg_ARGS})
    mavrel_use_wine_prefix(${arg_NAME} ${arg_PREFIX} "${arg_EXCLUSIVE}")
    if(arg_TIMEOUT)
        set_property(TEST ${arg_NAME} PROPERTY TIMEOUT ${arg_TIMEOUT})
    endif()
endfunction()

# The fixture of names that the ANSI code page cannot hold, made once on the Unix side
# (tests/platform/make_foreign_names.sh) before the first test that reads it; such a test finds
# its Windows path in MAVREL_FOREIGN_NAMES. The folder is named after the script's content, so that
# a changed fixture is made afresh rather than an old one found complete.
file(SHA1 ${PROJECT_SOURCE_DIR}/tests/platform/make_foreign_names.sh foreign_names_hash)
string(SUBSTRING ${foreign_names_hash} 0 12 foreign_names_hash)
set(MAVREL_FOREIGN_NAMES_FOLDER ${CMAKE_BINARY_DIR}/foreign-names-${foreign_names_hash})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/platform/make_foreign_names.sh)
function(mavrel_needs_foreign_names test)
    if(NOT CMAKE_CROSSCOMPILING)
        return()
    endif()
    get_property(made GLOBAL PROPERTY MAVREL_FOREIGN_NAMES_FIXTURE)
    if(NOT made)
        set_property(GLOBAL PROPERTY MAVREL_FOREIGN_NAMES_FIXTURE ON)
        add_test(NAME foreign_names_fixture
            COMMAND ${PROJECT_SOURCE_DIR}/tests/platform/make_foreign_names.sh ${MAVREL_FOREIGN_NAMES_FOLDER})
        set_property(TEST foreign_names_fixture PROPERTY FIXTURES_SETUP foreign-names)
    endif()
    string(REPLACE "/" "\\" windows_path "Z:${MAVREL_FOREIGN_NAMES_FOLDER}")
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED foreign-names)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "MAVREL_FOREIGN_NAMES=${windows_path}")
endfunction()
