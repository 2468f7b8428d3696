# Compiler settings shared by every target of ours (not by GoogleTest).

if(WIN32)
    enable_language(RC)
    set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

if(MAVREL_SANITIZE AND NOT WIN32)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

if(MAVREL_FUZZ AND NOT WIN32)
    # Coverage for libFuzzer in everything built; the fuzz targets link libFuzzer and its main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# Our own code compiles without warnings; third-party code is left to its own settings.
function(mavrel_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wformat=2 -Werror)
    if(MAVREL_FUZZ)
        # Size checks that matter in the 32-bit program are always false on a 64-bit host, and
        # clang says so.
        target_compile_options(${target} PRIVATE -Wno-tautological-constant-out-of-range-compare)
    endif()
    if(WIN32)
        # ANSI API only: nothing may define UNICODE. Windows 7 is the oldest system we build for.
        target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX
            _WIN32_WINNT=0x0601 WINVER=0x0601 _WIN32_IE=0x0800)
    endif()
endfunction()

# A shipped program: graphical subsystem, large-address-aware, only system DLLs imported.
function(mavrel_windows_program target)
    mavrel_defaults(${target})
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    target_link_options(${target} PRIVATE -Wl,--large-address-aware -s)
endfunction()

# A shipped console program: console subsystem with a wide entry (wmain), so that its arguments
# are had as the user typed them; otherwise as mavrel_windows_program.
function(mavrel_console_program target)
    mavrel_defaults(${target})
    target_link_options(${target} PRIVATE -municode -Wl,--large-address-aware -s)
endfunction()
