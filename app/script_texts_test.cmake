# Script files as editors and other programs write them, run by the runner: a UTF-8 byte-order mark, UTF-16
# text with its mark (either byte order) and UTF-32 run as their text; a NUL character anywhere (UTF-16 without
# its mark has one in every character) is refused with its line, and nothing of the script runs, also when
# another script runs it. RUNNER is the program, SCRATCH a folder for the files, which printf writes byte by
# byte (octal escapes).
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

function(write name format)
  execute_process(COMMAND printf "${format}" OUTPUT_FILE ${SCRATCH}/${name} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "printf failed for ${name}")
  endif()
endfunction()

# The text as UTF-16 or UTF-32 code units, for printf: each character with the zero bytes beside it.
function(wide text order out)
  set(units "")
  string(LENGTH "${text}" length)
  math(EXPR last "${length} - 1")
  foreach(i RANGE ${last})
    string(SUBSTRING "${text}" ${i} 1 c)
    if(c STREQUAL "\n")
      set(c "\\n")
    elseif(c STREQUAL "\r")
      set(c "\\r")
    endif()
    if(order STREQUAL "le")
      string(APPEND units "${c}\\000")
    elseif(order STREQUAL "be")
      string(APPEND units "\\000${c}")
    else()
      string(APPEND units "${c}\\000\\000\\000")
    endif()
  endforeach()
  set(${out} "${units}" PARENT_SCOPE)
endfunction()

set(script "integer x = 5;\nx = x + 1;\nx\n")
write(utf8-mark.tqs "\\357\\273\\277integer x = 5;\\nx = x + 1;\\nx\\n")
# As a Windows editor saves "Unicode" text: with CR LF line ends.
wide("integer x = 5;\r\nx = x + 1;\r\nx\r\n" le units)
write(utf16le-mark.tqs "\\377\\376${units}")
write(utf16le-bare.tqs "${units}")
wide("${script}" be units)
write(utf16be-mark.tqs "\\376\\377${units}")
wide("${script}" 32 units)
write(utf32le-mark.tqs "\\377\\376\\000\\000${units}")
write(nul.tqs "integer x = 5; x = x + 1;\\000x = 100; x\\n")
write(nul-line-3.tqs "integer x = 5;\\n\\n// a comment \\000 with a NUL\\nx\\n")
write(outer.tqs "integer y = 1;\\nrunscript(\"nul-line-3.tqs\", \"\");\\ny = 2;\\ny\\n")

foreach(case utf8-mark utf16le-mark utf16be-mark utf32le-mark)
  execute_process(COMMAND ${RUNNER} ${case}.tqs WORKING_DIRECTORY ${SCRATCH}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
  if(NOT code EQUAL 0 OR NOT output STREQUAL "6\n")
    message(FATAL_ERROR "${case}: exit code ${code}, output '${output}'\n${errors}")
  endif()
endforeach()

set(hint "Illegal token found. A script is text, which holds no NUL character (byte 0); a file of UTF-16 text begins with its byte-order mark.\n")
foreach(case "nul;1" "utf16le-bare;1" "nul-line-3;3")
  list(GET case 0 name)
  list(GET case 1 line)
  execute_process(COMMAND ${RUNNER} ${name}.tqs WORKING_DIRECTORY ${SCRATCH}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
  set(told "Syntax Error in line ${line} of ${name}.tqs, at a NUL character:\n${hint}")
  if(NOT code EQUAL 1 OR NOT output STREQUAL "" OR NOT errors STREQUAL told)
    message(FATAL_ERROR "${name}: exit code ${code}, output '${output}', standard error:\n${errors}")
  endif()
endforeach()

# Run by another script: the call fails with the text, and the steps after it do not run.
execute_process(COMMAND ${RUNNER} outer.tqs WORKING_DIRECTORY ${SCRATCH}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
set(told "Error in line 2 of outer.tqs, at runscript(\"nul-line-3.tqs\", \"\");:\nSyntax Error in line 3 of nul-line-3.tqs, at a NUL character:\n${hint}")
if(NOT code EQUAL 1 OR NOT output STREQUAL "" OR NOT errors STREQUAL told)
  message(FATAL_ERROR "outer: exit code ${code}, output '${output}', standard error:\n${errors}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
