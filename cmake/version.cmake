# The version the program reports: project()'s, plus `git describe` of the
# checkout where the source is one. The header is rewritten only when the text
# changes, and a commit or checkout configures again, so only version.cpp
# follows a new commit.
set(KORVALIX_GIT_DESCRIPTION "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE KORVALIX_GIT_DESCRIPTION OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE git_status)
  if(NOT git_status EQUAL 0)
    set(KORVALIX_GIT_DESCRIPTION "")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE git_head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_head_log AND EXISTS ${git_head_log})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_head_log})
  endif()
endif()
set(KORVALIX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/korvalix_version.hpp.in ${KORVALIX_GENERATED_DIR}/korvalix_version.hpp @ONLY)
