# Copies the templates and ImageMagick's policy beside the programs and places
# a default settings file there unless one exists: the user's saved settings
# are never overwritten.
foreach(name zq2.htm th_foot.htm policy.xml)
  configure_file(${SRC}/${name} ${DST}/${name} COPYONLY)
endforeach()
if(NOT EXISTS ${DST}/qvsettings.ins)
  configure_file(${SRC}/qvsettings.ins ${DST}/qvsettings.ins COPYONLY)
endif()
