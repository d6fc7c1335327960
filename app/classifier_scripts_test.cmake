# The classifier scripts of tests/scripts/classifiers against what a new process gives. RUNNER is the
# runner, SCRIPTS that folder, SCRATCH a folder of the build for the data and the classifier files.
#
# The data are made here as a series matrix is downloaded: a byte order mark, description lines, a begin
# marker, quoted titles and probe ids, an end marker, Windows line ends. Ten arrays GSM100..GSM109, the first
# five of group B, the others T; probes p1..p20 are higher in B, p21..p40 in T.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(COPY ${SCRIPTS}/ DESTINATION ${SCRATCH})

string(ASCII 13 cr)
string(ASCII 239 187 191 bom)
# The values of probe `i` (0-based) on every array, from its name's number, so that every file gives a
# probe the same values wherever it stands.
function(probe_line name i out)
  set(line "\"${name}\"")
  foreach(j RANGE 9)
    if((j LESS 5 AND i LESS 20) OR (NOT j LESS 5 AND NOT i LESS 20))
      set(base 6)
    else()
      set(base 5)
    endif()
    math(EXPR tenths "(${i} * 7 + ${j} * 3 + ${i} * ${j}) % 10")
    string(APPEND line "\t${base}.${tenths}")
  endforeach()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()
# The series matrix `file`.txt and its design `file`.xps: the probes of `order` (0-based, named `prefix`
# and their number from 1), in that order.
function(series file prefix order)
  set(text "${bom}!Series_title\t\"B and T arrays\"${cr}\n!Series_summary\t\"Ten arrays of forty probes\"${cr}\n${cr}\n")
  string(APPEND text "!series_matrix_table_begin${cr}\n\"ID_REF\"")
  foreach(j RANGE 9)
    math(EXPR n "100 + ${j}")
    string(APPEND text "\t\"GSM${n}\"")
  endforeach()
  string(APPEND text "${cr}\n")
  foreach(i IN LISTS order)
    math(EXPR number "${i} + 1")
    probe_line("${prefix}${number}" ${i} line)
    string(APPEND text "${line}${cr}\n")
  endforeach()
  string(APPEND text "!series_matrix_table_end${cr}\n")
  file(WRITE ${SCRATCH}/${file}.txt "${text}")
  file(READ ${SCRATCH}/series.xps design)
  string(REPLACE "series.txt" "${file}.txt" design "${design}")
  file(WRITE ${SCRATCH}/${file}.xps "${design}")
endfunction()

set(forward "")
set(reversed "")
foreach(i RANGE 39)
  list(APPEND forward ${i})
  list(PREPEND reversed ${i})
endforeach()
# Five probes more after the forty of the reversed file; then the forty-five shuffled.
set(grown ${reversed} 40 41 42 43 44)
set(shuffled "")
foreach(k RANGE 44)
  math(EXPR i "(${k} * 17 + 5) % 45")
  list(APPEND shuffled ${i})
endforeach()
series(forward p "${forward}")
series(reversed p "${reversed}")
series(grown p "${grown}")
series(shuffled p "${shuffled}")

function(run out code errors)
  execute_process(COMMAND ${RUNNER} ${ARGN} WORKING_DIRECTORY ${SCRATCH}
                  OUTPUT_VARIABLE o ERROR_VARIABLE e RESULT_VARIABLE c)
  set(${out} "${o}" PARENT_SCOPE)
  set(${code} "${c}" PARENT_SCOPE)
  set(${errors} "${e}" PARENT_SCOPE)
endfunction()
# The text of an error without the line of the script that raised it and the script's words, which differ
# between the two processes.
function(error_text errors out)
  string(REGEX REPLACE "^Error in line [0-9]+ of [^\n]*\n" "" text "${errors}")
  string(REGEX REPLACE "The script's commandline was: [^\n]*\n$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")
# 1. The classifier kept by one process, after each change of the session, against a new process that makes
#    the same session and classifies once.
foreach(kind knn linear radial)
  foreach(steps "reversed" "reversed grown" "reversed grown shuffled" "reversed grown shuffled removed"
                "reversed grown shuffled removed session" "reversed other")
    string(REPLACE " " ";" words "${steps}")
    run(kept kept_code kept_errors follow_rows.tqs ${kind} ${words})
    run(fresh fresh_code fresh_errors follow_rows.tqs fresh ${words})
    error_text("${kept_errors}" kept_error)
    error_text("${fresh_errors}" fresh_error)
    if(NOT kept_code EQUAL fresh_code OR NOT kept STREQUAL fresh
       OR (NOT fresh_code EQUAL 0 AND NOT kept_error STREQUAL fresh_error))
      string(APPEND failures "${kind} after ${steps}:\n  kept (exit ${kept_code}): ${kept}${kept_error}\n"
                             "  new process (exit ${fresh_code}): ${fresh}${fresh_error}\n")
    elseif(steps MATCHES "other$" AND NOT fresh_error MATCHES "^There was no match between the keys")
      string(APPEND failures "${kind} after ${steps}: a new process says ${fresh_error}\n")
    elseif(kind STREQUAL "knn" AND steps STREQUAL "reversed"
           AND NOT fresh STREQUAL "Vector (size: 10) :11,11,11,11,11,20,20,20,20,20\n")
      string(APPEND failures "knn after reversed: ${fresh}")
    endif()
  endforeach()
endforeach()

# 2. A file written anew in place by another program, keeping its size and modification time, is read
#    again in the same process: its result is the new process's.
run(kept kept_code kept_errors rewritten_file.tqs --trust)
run(fresh fresh_code fresh_errors rewritten_file.tqs fresh)
string(REGEX MATCH "^([^\n]*)\n([^\n]*)\n(.*)$" parts "${kept}")
if(NOT kept_code EQUAL 0 OR NOT fresh_code EQUAL 0 OR NOT parts)
  string(APPEND failures "rewritten file: exit ${kept_code} and ${fresh_code}\n${kept}${kept_errors}${fresh_errors}")
elseif(NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
  string(APPEND failures "rewritten file: its size or time changed: ${CMAKE_MATCH_1} and ${CMAKE_MATCH_2}\n")
elseif(NOT CMAKE_MATCH_3 STREQUAL fresh)
  string(APPEND failures "rewritten file:\n  kept: ${CMAKE_MATCH_3}  new process: ${fresh}")
endif()

# 3. A file of a kind this program does not know is refused, naming the file.
run(trained code errors follow_rows.tqs knn)
# Byte for byte but the kind: reading a file as text here would drop its carriage returns.
execute_process(COMMAND sed "s/<Classifier Id=\"4\"/<Classifier Id=\"9\"/" trained.CLS
                WORKING_DIRECTORY ${SCRATCH} OUTPUT_FILE unknown.CLS RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${failures}the file of an unknown kind could not be made")
endif()
run(out code errors unknown_kind.tqs)
error_text("${errors}" said)
set(expected "The classifier file \"unknown.CLS\" could not be read. It holds a classifier of kind 9, which this program does not know.\n")
if(NOT code EQUAL 1 OR NOT said STREQUAL expected)
  string(APPEND failures "unknown kind: exit ${code}, output '${out}', standard error:\n${errors}")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
