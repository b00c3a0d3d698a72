# Runs a fuzz target for SECONDS on a corpus in WORK, seeded with the files
# that the globs of SEEDS name: libFuzzer writes its new inputs and any
# crashing input there, never into the source tree.
#   cmake -DFUZZER=... -DSECONDS=20 -DDICTIONARY=... -DSEEDS="a/*.ovs;b/*.ovs" -DWORK=... -P run_fuzzer.cmake
set(corpus ${WORK}/corpus)
file(MAKE_DIRECTORY ${corpus} ${WORK}/artifacts)
foreach(glob ${SEEDS})
    file(GLOB seeds ${glob})
    file(COPY ${seeds} DESTINATION ${corpus})
endforeach()
execute_process(
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -print_final_stats=1
            -dict=${DICTIONARY} -artifact_prefix=${WORK}/artifacts/ ${corpus}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the fuzz target failed (${result}); the input is in ${WORK}/artifacts")
endif()
