# Fails when a program names a Qt Widgets library among the libraries it needs (readelf -d), so
# that olvarent-tool keeps starting without them.
#
#   cmake -DPROGRAM=<file> -P no_widgets_test.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND readelf -d "${PROGRAM}" RESULT_VARIABLE result OUTPUT_VARIABLE dynamic
                ERROR_VARIABLE dynamic)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}:\n${dynamic}")
endif()
string(FIND "${dynamic}" "(NEEDED)" needed)
if(needed EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} names no libraries it needs:\n${dynamic}")
endif()
string(REGEX MATCH "Shared library: \\[libQt[0-9]*Widgets[^]]*\\]" widgets "${dynamic}")
if(widgets)
  message(FATAL_ERROR "${PROGRAM} needs Qt Widgets: ${widgets}")
endif()
