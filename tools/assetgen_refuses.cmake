# Runs the asset generator on a copy of the sources in which one stage is
# replaced by a fixture, and passes when the generator refuses it with the
# expected reason.
file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${SOURCES}/ DESTINATION ${SCRATCH}/sources)
configure_file(${FIXTURE} ${SCRATCH}/sources/stages/${STAGE} COPYONLY)
execute_process(COMMAND ${GENERATOR} ${SCRATCH}/sources ${SCRATCH}/set RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "the generator accepted ${FIXTURE}")
endif()
if(NOT err MATCHES "${REASON}")
  message(FATAL_ERROR "the generator refused for another reason: ${err}")
endif()
message(STATUS "refused: ${err}")
