# The data folder the programs look for beside themselves (build/bin/data).
#
# data/ holds two kinds of file:
#   - the program tables: control tables the code reads and that change with
#     it (segment ids and the function bindings, the report control tables,
#     the report codes, the seed of a new configuration database). They are
#     listed in VQ_PROGRAM_TABLES and refreshed from data/ whenever their
#     copy in data/ changes.
#   - the site's files: everything else (the connection table, settings.ctl,
#     the transmission-id tracker, the demo parameters and the demo
#     practice's folder). They are installed only where they are missing and
#     never replaced. Files the programs make there (credentials.ctl, the
#     configuration database, the system error log, outputs) are not in
#     data/ at all and are never touched.
# The install step is vq_install_data.cmake, run as a script by the target.

set(VQ_PROGRAM_TABLES
  SegmentID.ctl
  RPTCTL837.ctl
  RptCodesTbl.ctl
  REMIT.835.ctl
  REPORT.835.ctl
  REPORT.999.ctl
  REPORT.PEND.ctl
  configSeed.ctl)

set(VQ_DATA_INSTALL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/vq_install_data.cmake)

# vq_data_folder(TARGET name SOURCE dir DEST dir): a target, built by ALL,
# that refreshes the program tables of DEST from SOURCE when they change
# there and installs the other files of SOURCE where DEST lacks them.
function(vq_data_folder)
  cmake_parse_arguments(D "" "TARGET;SOURCE;DEST" "" ${ARGN})
  set(tables)
  foreach(t IN LISTS VQ_PROGRAM_TABLES)
    add_custom_command(OUTPUT ${D_DEST}/${t}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${D_DEST}
      COMMAND ${CMAKE_COMMAND} -E copy ${D_SOURCE}/${t} ${D_DEST}/${t}
      DEPENDS ${D_SOURCE}/${t}
      COMMENT "Refreshing the program table ${t}")
    list(APPEND tables ${D_DEST}/${t})
  endforeach()
  string(REPLACE ";" "|" skip "${VQ_PROGRAM_TABLES}")
  add_custom_target(${D_TARGET} ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${D_SOURCE} -DDEST=${D_DEST} "-DPROGRAM_TABLES=${skip}"
            -P ${VQ_DATA_INSTALL_SCRIPT}
    DEPENDS ${tables} ${VQ_DATA_INSTALL_SCRIPT}
    VERBATIM)
endfunction()
