# Installs the build into a fresh folder and checks the layout of an installed
# program: programs in bin, what they ship with in share/albumatic, the menu
# entry, the icon, the manual pages and the copyright file; nothing of the
# user's is written.  cmake -DBUILD=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(name bin/albumatic bin/albumatic-build
             share/albumatic/zq2.htm share/albumatic/th_foot.htm share/albumatic/qvsettings.ins
             share/albumatic/policy.xml
             share/applications/albumatic.desktop share/icons/hicolor/scalable/apps/albumatic.svg
             share/icons/hicolor/48x48/apps/albumatic.png
             share/man/man1/albumatic.1.gz share/man/man1/albumatic-build.1.gz
             share/doc/albumatic/copyright share/doc/albumatic/changelog.gz)
  if(NOT EXISTS ${PREFIX}/${name})
    message(FATAL_ERROR "not installed: ${PREFIX}/${name}")
  endif()
endforeach()
# Nothing of the user's goes into the program's folder.
foreach(name bin/qvsettings.ins bin/zq2.htm bin/th_foot.htm)
  if(EXISTS ${PREFIX}/${name})
    message(FATAL_ERROR "installed beside the program, where it would be taken for the user's own: ${PREFIX}/${name}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/albumatic.desktop desktop)
if(NOT desktop MATCHES "\nExec=${PREFIX}/bin/albumatic\n" OR NOT desktop MATCHES "\nIcon=albumatic\n")
  message(FATAL_ERROR "the menu entry does not start ${PREFIX}/bin/albumatic with the theme's icon:\n${desktop}")
endif()
execute_process(COMMAND ${PREFIX}/bin/albumatic-build --version OUTPUT_VARIABLE version RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version MATCHES "^albumatic-build [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "the installed albumatic-build --version gave ${result}: ${version}")
endif()
# The installed program reads the shipped settings and templates while the
# user has none, and writes nothing into the user's folder.
set(config ${PREFIX}-config)
set(pictures ${PREFIX}-pictures)
file(REMOVE_RECURSE ${config} ${pictures})
file(WRITE ${pictures}/notes.txt "not a picture")
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${config}
                        ${PREFIX}/bin/albumatic-build --pattern *.txt ${pictures}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT EXISTS ${pictures}/picindex.htm)
  message(FATAL_ERROR "the installed albumatic-build failed (${result}):\n${out}${err}")
endif()
if(EXISTS ${config})
  message(FATAL_ERROR "a build wrote into the user's settings folder ${config}")
endif()
# A second install leaves the user's own settings and templates alone.
file(WRITE ${config}/albumatic/qvsettings.ins "saved by the user")
file(WRITE ${config}/albumatic/zq2.htm "the user's header")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} OUTPUT_QUIET)
file(READ ${config}/albumatic/qvsettings.ins kept_settings)
file(READ ${config}/albumatic/zq2.htm kept_header)
if(NOT kept_settings STREQUAL "saved by the user" OR NOT kept_header STREQUAL "the user's header")
  message(FATAL_ERROR "a second install replaced the user's files in ${config}/albumatic")
endif()
file(REMOVE_RECURSE ${PREFIX} ${config} ${pictures})
