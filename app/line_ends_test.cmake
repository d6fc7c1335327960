# Script files with the line ends of any system run whole: CR LF, LF and a CR alone each end a line, so a
# comment ends at its line and the next line runs, and an error is told at the same line whatever the line
# ends are, also after a string that spans lines. RUNNER is the program, SCRATCH a folder for the files,
# which printf writes byte by byte.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

function(write name format)
  execute_process(COMMAND printf "${format}" OUTPUT_FILE ${SCRATCH}/${name} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "printf failed for ${name}")
  endif()
endfunction()

# Each case: the file, its exit code, what it prints and what it tells on standard error; "@" stands for
# the line end written.
set(text_runs "integer x = 5;@// note@x = 100;@x@")
set(text_syntax "integer x = 5;@string s = \"one@two\";@// note@x = 100; nobody;@x@")
set(text_stops "integer x = 5;@string s = \"one@two\";@// note@x = 100; error \"stopped\";@x@")

foreach(ending "lf;\\n" "crlf;\\r\\n" "cr;\\r")
  list(GET ending 0 name)
  list(GET ending 1 bytes)
  foreach(case runs syntax stops)
    string(REPLACE "@" "${bytes}" text "${text_${case}}")
    write(${case}-${name}.tqs "${text}")
    execute_process(COMMAND ${RUNNER} ${case}-${name}.tqs WORKING_DIRECTORY ${SCRATCH}
                    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
    if(case STREQUAL "runs")
      set(want_code 0)
      set(want_output "100\n")
      set(want_errors "")
    elseif(case STREQUAL "syntax")
      set(want_code 1)
      set(want_output "")
      set(want_errors "Syntax Error in line 5 of ${case}-${name}.tqs, at nobody:\nUndeclared identifier\"nobody\".\n\n")
    else()
      set(want_code 1)
      set(want_output "")
      set(want_errors "Error in line 5 of ${case}-${name}.tqs, at error \"stopped\";:\nstopped\n")
    endif()
    if(NOT code EQUAL want_code OR NOT output STREQUAL want_output OR NOT errors STREQUAL want_errors)
      message(FATAL_ERROR "${case} with ${name} line ends: exit code ${code}, output '${output}', standard error:\n${errors}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
