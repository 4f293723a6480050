# Installs the site's files of the data folder where they are missing:
#   cmake -DSOURCE=data -DDEST=build/bin/data -DPROGRAM_TABLES="a|b" -P vq_install_data.cmake
# A file that exists in DEST is never replaced, whatever it holds; the
# program tables (PROGRAM_TABLES, "|"-separated) are left to their own rule.
# The connection table holds a password: it is installed owner read and
# write only.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" tables "${PROGRAM_TABLES}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SOURCE}" "${SOURCE}/*")
foreach(f IN LISTS files)
  if(f IN_LIST tables OR EXISTS "${DEST}/${f}" OR IS_SYMLINK "${DEST}/${f}")
    continue()
  endif()
  get_filename_component(dir "${DEST}/${f}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  if(f STREQUAL "connectionTable.ctl")
    file(COPY "${SOURCE}/${f}" DESTINATION "${dir}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
  else()
    file(COPY "${SOURCE}/${f}" DESTINATION "${dir}")
  endif()
  message(STATUS "Installed ${DEST}/${f}")
endforeach()
