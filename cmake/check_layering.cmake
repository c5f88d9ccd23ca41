# Fails when a file of one library includes a header of a library above it in the layers of
# docs/ARCHITECTURE.md. Every library has all of src/ on its include path, so an upward include
# of code that lives in headers alone would compile and link; this check is what refuses it.
#
#   cmake -DSOURCE_DIR=<src> [-DSTAMP=<file>] -P check_layering.cmake
#
# Every file under SOURCE_DIR belongs to the layer of its folder; a folder that is no layer fails
# too, so a new library must be given its place here. STAMP is touched when the check passes.

cmake_minimum_required(VERSION 3.25)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "check_layering: SOURCE_DIR \"${SOURCE_DIR}\" is not a folder")
endif()

# Each layer and the layers its files may include (itself first). host -> ui/shell -> ui/board ->
# workspace -> project -> model, and host -> recovery -> workspace; drawing stands on model alone,
# and the workspace and everything above it may draw. The tool stands beside them and uses the
# libraries it links, which are not the widgets' (ui/board, ui/shell, host's window), but nothing
# includes the tool.
set(OLVARENT_LAYERS model drawing project workspace recovery ui/board ui/shell host tool)
set(may_include_model model)
set(may_include_drawing drawing model)
set(may_include_project project model)
set(may_include_workspace workspace drawing project model)
set(may_include_recovery recovery workspace drawing project model)
set(may_include_ui/board ui/board workspace drawing project model)
set(may_include_ui/shell ui/shell ui/board workspace drawing project model)
set(may_include_host host ui/shell ui/board recovery workspace drawing project model)
set(may_include_tool tool host drawing workspace project model)

# The layer a path relative to src/ lies in, or "" when it lies in none.
function(olvarent_layer_of path out)
  set(found "")
  foreach(layer IN LISTS OLVARENT_LAYERS)
    string(LENGTH "${layer}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${layer}/")
      set(found "${layer}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)
set(faults "")
foreach(file IN LISTS files)
  olvarent_layer_of("${file}" layer)
  if(layer STREQUAL "")
    list(APPEND faults "src/${file} lies in no layer")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    olvarent_layer_of("${included}" target)
    # Includes of other libraries and of generated headers lie in no layer of src/.
    if(target STREQUAL "")
      continue()
    endif()
    if(NOT target IN_LIST may_include_${layer})
      list(APPEND faults "src/${file} (${layer}) includes \"${included}\" of ${target}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes of a layer that is not below (see docs/ARCHITECTURE.md):\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
