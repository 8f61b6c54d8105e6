# Runs a generator twice into separate directories and fails unless both runs wrote the same files, byte for byte
# (cmake -DGENERATOR=... -DWORK=... -DFILES=a.glb,b.glb -P this file): the generated assets never depend on the
# run, the machine or the order in which threads finish.
string(REPLACE "," ";" FILES "${FILES}")
foreach(run a b)
  file(REMOVE_RECURSE ${WORK}/${run})
  file(MAKE_DIRECTORY ${WORK}/${run})
  execute_process(COMMAND ${GENERATOR} ${WORK}/${run} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} failed (${status}) writing ${WORK}/${run}")
  endif()
endforeach()
foreach(name ${FILES})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a/${name} ${WORK}/b/${name} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name} differs between two runs (or is missing)")
  endif()
endforeach()
