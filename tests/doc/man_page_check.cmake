# Fails when the manual page leaves out something that the program's --help
# offers: every --long-option, and with COMMANDS=ON every command (the lines
# "  NAME SONG ..." of the help) together with the options of its own --help.
#   cmake -DPROGRAM=... -DPAGE=... [-DCOMMANDS=ON] -P man_page_check.cmake
cmake_minimum_required(VERSION 3.25)

function(help_of out)
    execute_process(COMMAND "${PROGRAM}" ${ARGN} --help RESULT_VARIABLE rc
                    OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR text STREQUAL "")
        message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed (${rc}): ${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(long_options_of text out)
    string(REGEX MATCHALL "--[a-z][a-z0-9-]*" options "${text}")
    set(${out} ${options} PARENT_SCOPE)
endfunction()

# The page as it reads: no request names at line starts, no font changes,
# "\-" as "-".
file(READ "${PAGE}" page)
string(REGEX REPLACE "\n\\.[A-Za-z]+[ \t]*" "\n" page "\n${page}")
string(REGEX REPLACE "\\\\f[BIRP]" "" page "${page}")
string(REPLACE "\\-" "-" page "${page}")
string(REPLACE "\\&" "" page "${page}")
string(REPLACE "\"" "" page "${page}")

help_of(help)
long_options_of("${help}" options)
get_filename_component(program_name "${PROGRAM}" NAME)
set(wanted_phrases "")
if(COMMANDS)
    string(REGEX MATCHALL "\n  [a-z]+ SONG" lines "${help}")
    if(lines STREQUAL "")
        message(FATAL_ERROR "no commands found in ${program_name} --help:\n${help}")
    endif()
    foreach(line ${lines})
        string(REGEX REPLACE "\n  ([a-z]+) SONG" "\\1" command "${line}")
        list(APPEND wanted_phrases "${program_name} ${command}")
        help_of(command_help ${command})
        long_options_of("${command_help}" command_options)
        list(APPEND options ${command_options})
    endforeach()
endif()
list(REMOVE_DUPLICATES options)

set(missing "")
foreach(option ${options})
    if(NOT page MATCHES "(^|[^-a-z0-9])${option}([^-a-z0-9]|$)")
        list(APPEND missing "${option}")
    endif()
endforeach()
foreach(phrase ${wanted_phrases})
    string(FIND "${page}" "${phrase}" at)
    if(at LESS 0)
        list(APPEND missing "${phrase}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "${PAGE} does not mention: ${missing}")
endif()
message(STATUS "${PAGE} mentions ${options} ${wanted_phrases}")
