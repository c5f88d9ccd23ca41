# The AppStream entry that software centres list the program by: made from its template with the
# identity, the screenshots' address and the newest changelog entry's date and notes, installed as
# share/metainfo/<identifier>.metainfo.xml and checked by appstreamcli (test "metainfo", tests/CMakeLists.txt). Included
# by src/host beside the desktop entry, where the program's identity is set.

# AppStream takes screenshots only by web address: the site serves docs/screenshots there.
set(OLVARENT_SCREENSHOT_URL "${OLVARENT_WEBSITE}/screenshots" CACHE STRING
    "Web address of the folder that holds the files of docs/screenshots")

function(olvarent_xml_text text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The newest entry: its bullets (continuation lines joined) and the date of its trailer line.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog changelog_lines)
set(notes "")
set(item "")
set(OLVARENT_RELEASE_DATE "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*, ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day ${CMAKE_MATCH_1})
    set(month_name ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_3})
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${month_name} month)
    math(EXPR month "${month} + 1")
    if(month LESS 10)
      set(month "0${month}")
    endif()
    if(day LESS 10)
      set(day "0${day}")
    endif()
    set(OLVARENT_RELEASE_DATE "${year}-${month}-${day}")
    break()
  elseif(line MATCHES "^  \\* (.*)$")
    list(APPEND notes "${item}")
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    (.*)$")
    string(APPEND item " ${CMAKE_MATCH_1}")
  endif()
endforeach()
list(APPEND notes "${item}")
list(FILTER notes EXCLUDE REGEX "^$")
if(NOT OLVARENT_RELEASE_DATE OR NOT notes)
  message(FATAL_ERROR "packaging/changelog's newest entry has no notes or no dated trailer line")
endif()
set(OLVARENT_RELEASE_NOTES "        <ul>\n")
foreach(note IN LISTS notes)
  olvarent_xml_text("${note}" note)
  string(APPEND OLVARENT_RELEASE_NOTES "          <li>${note}</li>\n")
endforeach()
string(APPEND OLVARENT_RELEASE_NOTES "        </ul>")

# Known to the tests, which are set up later.
set(OLVARENT_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/${OLVARENT_IDENTIFIER}.metainfo.xml
    CACHE INTERNAL "The AppStream entry made for the program")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources/linux/olvarent.metainfo.xml.in
               ${OLVARENT_METAINFO} @ONLY)
install(FILES ${OLVARENT_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
