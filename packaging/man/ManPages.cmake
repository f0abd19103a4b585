# Manual pages made from each program's own --help text by help2man, so a page and its
# program's help cannot differ; man/PROGRAM.h2m adds only what --help has no place for.
# A release build is the one packaged: without help2man it would package no manual pages, so
# it stops instead. Other builds go on without them.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    message(FATAL_ERROR "help2man not found: a release build makes the manual pages "
                        "(apt-get install help2man; packaging/check installs it)")
  endif()
  message(STATUS "help2man not found: no manual pages (packaging/check installs it)")
  return()
endif()

set(PRAGANT_MAN_NAME_pragant "configure and watch a Bisora GPRS alarm communicator")
set(PRAGANT_MAN_NAME_pragant-cli "read, write and watch a Bisora communicator from scripts")
set(PRAGANT_MAN_NAME_bisora-sim "a simulated Bisora communicator on a UNIX socket")

set(pages)
foreach(program pragant pragant-cli bisora-sim)
  set(h2m ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.h2m)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  # Run from the program's folder as ./PROGRAM: a usage line then names the program, not
  # the build path. The GUI's parser needs a platform even for --help.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
            ${HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION}
            --name=${PRAGANT_MAN_NAME_${program}} --include=${h2m} --output=${page}
            ./${program}
    COMMAND gzip -9nf ${page}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${program}>
    DEPENDS ${program} ${h2m}
    COMMENT "Manual page of ${program}"
    VERBATIM)
  list(APPEND pages ${page}.gz)
endforeach()
add_custom_target(pragant-man ALL DEPENDS ${pages})
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
