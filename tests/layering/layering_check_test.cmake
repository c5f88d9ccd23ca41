# Runs the layering check over small trees of its own: a tree whose includes all point down the
# layers passes, and each planted include of a layer that is not below fails it, named in the
# message.
#
#   cmake -DCHECK=<check_layering.cmake> -DWORK_DIR=<folder> -P layering_check_test.cmake

cmake_minimum_required(VERSION 3.25)

set(tree "${WORK_DIR}/layering_tree")

function(write_clean_tree)
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/model/doc.h" "#pragma once\n#include \"model/ids.h\"\n#include <QObject>\n")
  file(WRITE "${tree}/drawing/item_drawing.h" "#include \"model/doc.h\"\n")
  file(WRITE "${tree}/project/project_file.h" "#include \"model/doc.h\"\n")
  file(WRITE "${tree}/workspace/workspace.cpp"
       "#include \"project/project_file.h\"\n#include \"drawing/item_drawing.h\"\n")
  file(WRITE "${tree}/recovery/recovery_store.cpp" "#include \"workspace/workspace.h\"\n")
  file(WRITE "${tree}/ui/board/board_view.cpp" "  #  include \"workspace/workspace.h\"\n")
  file(WRITE "${tree}/ui/shell/app_root.cpp" "#include \"ui/board/board_view.h\"\n")
  file(WRITE "${tree}/host/app_startup.cpp"
       "#include \"app_identity.h\"\n#include \"recovery/recovery_store.h\"\n#include \"ui/shell/app_root.h\"\n")
  file(WRITE "${tree}/tool/render_command.cpp"
       "#include \"host/native_file.h\"\n#include \"drawing/item_drawing.h\"\n")
endfunction()

function(run_check out_result out_message)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_message} "${output}" PARENT_SCOPE)
endfunction()

write_clean_tree()
run_check(result message)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "A tree whose includes point down the layers was refused:\n${message}")
endif()

# file|include: each one is a layer reaching up or sideways, or a file in no layer.
set(plants
  "model/doc.h|ui/shell/app_root.h"
  "model/doc.h|drawing/item_drawing.h"
  "drawing/item_drawing.h|project/project_file.h"
  "drawing/item_drawing.h|workspace/workspace.h"
  "drawing/item_drawing.h|ui/board/board_view.h"
  "project/project_file.h|workspace/workspace.h"
  "workspace/workspace.cpp|ui/board/image_cache.h"
  "workspace/workspace.cpp|tool/board_frame.h"
  "recovery/recovery_store.cpp|ui/board/board_view.h"
  "ui/board/board_view.cpp|recovery/recovery_store.h"
  "ui/board/board_view.cpp|ui/shell/app_root.h"
  "ui/shell/app_root.cpp|host/native_bridge.h"
  "host/app_startup.cpp|tool/tool_commands.h"
  "tool/render_command.cpp|ui/shell/palette.h"
  "tool/render_command.cpp|ui/board/image_cache.h"
  "ui/stray.cpp|model/doc.h"
)
foreach(plant IN LISTS plants)
  string(REPLACE "|" ";" parts "${plant}")
  list(GET parts 0 file)
  list(GET parts 1 included)
  write_clean_tree()
  file(APPEND "${tree}/${file}" "#include \"${included}\"\n")
  run_check(result message)
  if(result EQUAL 0)
    message(FATAL_ERROR "src/${file} including \"${included}\" passed the layering check")
  endif()
  string(FIND "${message}" "src/${file}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The layering check refused src/${file} without naming it:\n${message}")
  endif()
endforeach()
