# The runner as a batch tool: one script run over several inputs, each given as the word after the script's
# name (INPUTS, separated by commas). Every run must succeed and print its result on a line of its own, so that the outputs of the loop,
# put together, equal EXPECTED_OUT. Then the words of ARGUMENTS_SCRIPT's run must arrive as one text, with a
# word that holds a blank kept whole in quotes.
string(REPLACE "," ";" inputs "${INPUTS}")
set(collected "")
foreach(input IN LISTS inputs)
  execute_process(COMMAND ${RUNNER} ${SCRIPT} ${input} WORKING_DIRECTORY ${WORKDIR}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${input}: exit code ${code}\n${errors}")
  endif()
  if(NOT output MATCHES "\n$")
    message(FATAL_ERROR "${input}: the result does not end its line: '${output}'")
  endif()
  string(APPEND collected "${output}")
endforeach()
file(READ ${EXPECTED_OUT} expected)
if(NOT collected STREQUAL expected)
  message(FATAL_ERROR "the loop's results differ\n--- got:\n${collected}\n--- expected:\n${expected}")
endif()

execute_process(COMMAND ${RUNNER} ${ARGUMENTS_SCRIPT} one "two words" -- --three WORKING_DIRECTORY ${WORKDIR}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT output STREQUAL "[one \"two words\" --three]\n")
  message(FATAL_ERROR "the arguments arrived as '${output}' (exit code ${code})\n${errors}")
endif()
