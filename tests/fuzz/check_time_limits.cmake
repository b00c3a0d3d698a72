# Fails when CTest would stop a fuzz test before its fuzzer has fuzzed its
# time and reported: each test that fuzzes for SECONDS must be allowed at
# least a minute more.
#   cmake -DCTEST=ctest -DBUILD=build-folder -P check_time_limits.cmake
set(room 60)
execute_process(COMMAND ${CTEST} --show-only=json-v1 -R Fuzz
                WORKING_DIRECTORY ${BUILD}
                OUTPUT_VARIABLE json
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ctest --show-only failed (${result})")
endif()
string(JSON count LENGTH "${json}" tests)
set(checked 0)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${json}" tests ${i} name)
    # A test whose program is not built yet has no command.
    string(JSON command ERROR_VARIABLE noCommand GET "${json}" tests ${i} command)
    if(noCommand OR NOT command MATCHES "\"-DSECONDS=([0-9]+)\"")
        continue()
    endif()
    set(seconds ${CMAKE_MATCH_1})
    set(timeout 1500)  # CTest's own default
    string(JSON properties ERROR_VARIABLE none GET "${json}" tests ${i} properties)
    if(NOT none)
        string(JSON propertyCount LENGTH "${properties}")
        math(EXPR lastProperty "${propertyCount} - 1")
        foreach(p RANGE ${lastProperty})
            string(JSON propertyName GET "${properties}" ${p} name)
            if(propertyName STREQUAL "TIMEOUT")
                string(JSON timeout GET "${properties}" ${p} value)
            endif()
        endforeach()
    endif()
    math(EXPR needed "${seconds} + ${room}")
    if(timeout LESS needed)
        message(SEND_ERROR "${name} fuzzes for ${seconds} s but CTest stops it at ${timeout} s")
    endif()
    math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
    message(FATAL_ERROR "no fuzz test found to check")
endif()
message(STATUS "${checked} fuzz tests have room beyond their fuzzing time")
