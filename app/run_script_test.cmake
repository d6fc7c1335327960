# Runs one script with the runner and compares its standard output and exit code with the expected ones.
get_filename_component(folder ${SCRIPT} DIRECTORY)
get_filename_component(case ${SCRIPT} NAME_WE)
execute_process(COMMAND ${RUNNER} ${SCRIPT} WORKING_DIRECTORY ${folder}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
set(expected_code 0)
if(EXISTS ${folder}/${case}.rc)
  file(STRINGS ${folder}/${case}.rc expected_code LIMIT_COUNT 1)
endif()
file(READ ${folder}/${case}.out expected)
if(NOT "${code}" STREQUAL "${expected_code}")
  message(FATAL_ERROR "exit code ${code}, expected ${expected_code}\nstandard error:\n${errors}")
endif()
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "standard output differs\n--- got:\n${output}\n--- expected:\n${expected}\n"
                      "standard error:\n${errors}")
endif()
