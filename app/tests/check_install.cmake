# Installs the build into a fresh folder and checks that the program, its
# templates and its settings file land side by side, with a menu entry that
# starts the installed launcher.  cmake -DBUILD=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(name albumatic albumatic-launcher albumatic-build zq2.htm th_foot.htm qvsettings.ins policy.xml
             share/applications/albumatic.desktop share/icons/hicolor/scalable/apps/albumatic.svg)
  if(NOT EXISTS ${PREFIX}/${name})
    message(FATAL_ERROR "not installed: ${PREFIX}/${name}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/albumatic.desktop desktop)
if(NOT desktop MATCHES "Exec=${PREFIX}/albumatic-launcher\n")
  message(FATAL_ERROR "the menu entry does not start ${PREFIX}/albumatic-launcher:\n${desktop}")
endif()
# A second install keeps the user's saved settings and own templates.
file(WRITE ${PREFIX}/qvsettings.ins "saved by the user")
file(WRITE ${PREFIX}/zq2.htm "the user's header")
file(WRITE ${PREFIX}/th_foot.htm "the user's footer")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} OUTPUT_QUIET)
foreach(pair "qvsettings.ins=saved by the user" "zq2.htm=the user's header" "th_foot.htm=the user's footer")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 expected)
  file(READ ${PREFIX}/${name} kept)
  if(NOT kept STREQUAL expected)
    message(FATAL_ERROR "a second install replaced the user's ${name}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
