# Saves of the runner whose target is no regular file: the session (--save), a layer's text file and a
# classifier file, each named straight at a pipe or through a link to one. Each is refused with a text that
# names the target, the pipe stays a pipe, the link a link, and nothing appears beside them; a link to a
# regular file is saved through and stays. RUNNER is the program, SCRIPTS the folder of the scripts,
# SCRATCH a folder for the pipes.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND mkfifo ${SCRATCH}/pipe RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "mkfifo failed")
endif()
file(CREATE_LINK pipe ${SCRATCH}/link.tvs SYMBOLIC)
file(CREATE_LINK pipe ${SCRATCH}/link.CLS SYMBOLIC)
file(CREATE_LINK pipe ${SCRATCH}/link.txt SYMBOLIC)
file(GLOB before RELATIVE ${SCRATCH} ${SCRATCH}/* ${SCRATCH}/.*)

function(expect_refused what told)
  execute_process(COMMAND ${RUNNER} ${ARGN} WORKING_DIRECTORY ${SCRIPTS}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
  string(FIND "${errors}" "${told}" at)
  if(NOT code EQUAL 1 OR at EQUAL -1)
    message(FATAL_ERROR "${what}: exit code ${code}, expected 1 and the text\n${told}\nstandard error:\n${errors}")
  endif()
  execute_process(COMMAND test -p ${SCRATCH}/pipe RESULT_VARIABLE pipe)
  if(NOT pipe EQUAL 0)
    message(FATAL_ERROR "${what}: the pipe was replaced")
  endif()
  foreach(link link.tvs link.CLS link.txt)
    if(NOT IS_SYMLINK ${SCRATCH}/${link})
      message(FATAL_ERROR "${what}: ${link} is no longer a link")
    endif()
  endforeach()
  file(GLOB after RELATIVE ${SCRATCH} ${SCRATCH}/* ${SCRATCH}/.*)
  if(NOT after STREQUAL before)
    message(FATAL_ERROR "${what}: the folder holds '${after}', before '${before}'")
  endif()
endfunction()

set(straight "it is not a regular file.")
set(linked "which is not a regular file.")
expect_refused("--save at a pipe" "Unable to save \"${SCRATCH}/pipe\": ${straight}"
               session.tqs --save ${SCRATCH}/pipe)
expect_refused("--save through a link to a pipe"
               "Unable to save \"${SCRATCH}/link.tvs\": it is a link to \"${SCRATCH}/pipe\", ${linked}"
               session.tqs --save ${SCRATCH}/link.tvs)
expect_refused("LayerToFile at a pipe" "Unable to save \"${SCRATCH}/pipe\": ${straight}" layer.tqs ${SCRATCH}/pipe)
expect_refused("LayerToFile through a link to a pipe"
               "Unable to save \"${SCRATCH}/link.txt\": it is a link to \"${SCRATCH}/pipe\", ${linked}"
               layer.tqs ${SCRATCH}/link.txt)
expect_refused("a classifier through a link to a pipe"
               "Unable to save \"${SCRATCH}/link.CLS\": it is a link to \"${SCRATCH}/pipe\", ${linked}"
               classifier.tqs ${SCRATCH}/link.CLS)

# A link to a regular file is saved through, and stays a link.
file(WRITE ${SCRATCH}/real.tvs "old")
file(CREATE_LINK real.tvs ${SCRATCH}/to-real.tvs SYMBOLIC)
execute_process(COMMAND ${RUNNER} session.tqs --save ${SCRATCH}/to-real.tvs WORKING_DIRECTORY ${SCRIPTS}
                RESULT_VARIABLE code ERROR_VARIABLE errors)
file(READ ${SCRATCH}/real.tvs head LIMIT 200)
if(NOT code EQUAL 0 OR NOT IS_SYMLINK ${SCRATCH}/to-real.tvs OR NOT head MATCHES "<Tarvex>")
  message(FATAL_ERROR "the save through a link to a file: exit code ${code}\n${errors}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
