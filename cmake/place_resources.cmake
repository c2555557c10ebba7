# Places the templates, ImageMagick's policy and a default settings file in
# DST (beside the programs, at build and at install time); SRC holds them.
# cmake -DSRC=... -DDST=... -P place_resources.cmake
#
# The user's saved settings are never overwritten. Nor are the user's own
# templates: a missing template is placed, one that is still a default of an
# earlier version is brought up to date, and one the user changed is kept.
# When a default template changes, add the SHA-256 of the one it replaces here.
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
set(EARLIER_zq2.htm 5188ef2f45f14027f4965d2a5435c742e8be219d4680ebd2c7a3a59287031208)
set(EARLIER_th_foot.htm a94d1dd8426a4c98117744e28d13208e915381a9f15d787921b80597c0382e35)

file(MAKE_DIRECTORY ${DST})
configure_file(${SRC}/policy.xml ${DST}/policy.xml COPYONLY)
foreach(name zq2.htm th_foot.htm)
  if(EXISTS ${DST}/${name})
    file(SHA256 ${DST}/${name} existing)
    file(SHA256 ${SRC}/${name} current)
    if(existing STREQUAL current)
      continue()
    endif()
    if(NOT existing IN_LIST EARLIER_${name})
      message(STATUS "Keeping your own ${DST}/${name}; the default is ${SRC}/${name}")
      continue()
    endif()
  endif()
  configure_file(${SRC}/${name} ${DST}/${name} COPYONLY)
endforeach()
if(NOT EXISTS ${DST}/qvsettings.ins)
  configure_file(${SRC}/qvsettings.ins ${DST}/qvsettings.ins COPYONLY)
endif()
