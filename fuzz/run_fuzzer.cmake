# A short fuzzing run for ctest: copies the seed corpus into the build tree
# (libFuzzer adds the inputs it finds to its first corpus directory, and the
# source tree must stay untouched), then fuzzes for a fixed time.
# Variables: FUZZER (the binary), CORPUS (seed directory), WORK (scratch
# directory), SECONDS (run time).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
file(COPY ${CORPUS}/ DESTINATION ${WORK}/corpus)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
          -artifact_prefix=${WORK}/ -print_final_stats=1 ${WORK}/corpus
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzzer stopped with ${result}; the input that did it is in ${WORK}")
endif()
