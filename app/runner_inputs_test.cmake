# The runner in a batch, told what went wrong with an input: a loop over plates where one run fails names
# that run's commandline after the error, and a session document given in place of the script is told as
# one, with how to open it, instead of being parsed. RUNNER is the program, WORKDIR the batch folder with
# checked.tqs and arguments.tqs, SCRATCH a folder for the session document.
foreach(input plate_a.xps plate_b.xps)
  execute_process(COMMAND ${RUNNER} checked.tqs ${input} WORKING_DIRECTORY ${WORKDIR}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
  if(input STREQUAL "plate_a.xps")
    if(NOT code EQUAL 0 OR NOT output STREQUAL "plate_a.xps: checked\n")
      message(FATAL_ERROR "${input}: exit code ${code}, output '${output}'\n${errors}")
    endif()
  elseif(NOT code EQUAL 1 OR NOT output STREQUAL ""
         OR NOT errors MATCHES "^Error in line 3 of checked\\.tqs, [^\n]*\nthe arrays do not match the design\nThe script's commandline was: plate_b\\.xps\n$")
    message(FATAL_ERROR "${input}: exit code ${code}, output '${output}', standard error:\n${errors}")
  endif()
endforeach()

file(MAKE_DIRECTORY ${SCRATCH})
set(document ${SCRATCH}/plates.tvs)
file(REMOVE ${document})
execute_process(COMMAND ${RUNNER} arguments.tqs one --save ${document} WORKING_DIRECTORY ${WORKDIR}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT EXISTS ${document})
  message(FATAL_ERROR "the session document was not saved (exit code ${code})\n${errors}")
endif()
execute_process(COMMAND ${RUNNER} ${document} WORKING_DIRECTORY ${SCRATCH}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
file(REMOVE ${document})
set(told "${document} is a session document, not a script. Open it in the workbench with tarvex-orbo ${document}; tarvex-script runs a script (.tqs) on a new session, and --save keeps that session.\n")
if(NOT code EQUAL 1 OR NOT output STREQUAL "" OR NOT errors STREQUAL told)
  message(FATAL_ERROR "the session document as a script: exit code ${code}, output '${output}', standard error:\n${errors}")
endif()
