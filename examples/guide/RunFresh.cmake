# cmake -DEXE=program -DDIR=folder [-DARGS=a;b] [-DEXPECT=file] -P RunFresh.cmake:
# runs the program in an emptied folder and fails with its output when it
# fails or leaves no EXPECT file there.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${EXE} ${ARGS} WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} ended with ${rc}")
endif()
if(EXPECT AND NOT EXISTS ${DIR}/${EXPECT})
  message(FATAL_ERROR "${EXE} wrote no ${EXPECT}")
endif()
