# Manual pages are installed gzip-compressed, as Debian expects them, and without a file name
# or time stamp in the gzip header so that two builds give the same package.
include_guard(GLOBAL)
find_program(TOLVANE_GZIP gzip REQUIRED)

function(tolvane_install_manpage page component)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[1-9]$" section ${name})
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${gz} COMMAND ${TOLVANE_GZIP} -9nc ${page} > ${gz} DEPENDS ${page} VERBATIM)
  add_custom_target(manpage_${name} ALL DEPENDS ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
