# The window's answers before it opens: --version, and one line with a failure
# status (no abort, no core dump) when there is no desktop session to open on.
#   cmake -DPROGRAM=.../albumatic -P check_start.cmake
execute_process(COMMAND ${PROGRAM} --version RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "^albumatic [0-9]+\\.[0-9]+\\.[0-9]+\n$" OR NOT err STREQUAL "")
  message(FATAL_ERROR "albumatic --version gave ${result}: ${out}${err}")
endif()
set(expected "albumatic: the window needs a desktop session (no display found); to build a gallery from the command line, run: albumatic-build FOLDER\n")
# No display at all, and a display that cannot be reached.
foreach(display "" ":99731")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                          DISPLAY=${display} ${PROGRAM}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT result STREQUAL "1" OR NOT err STREQUAL expected OR NOT out STREQUAL "")
    message(FATAL_ERROR "albumatic with DISPLAY=\"${display}\" gave ${result}:\n${out}${err}")
  endif()
endforeach()
