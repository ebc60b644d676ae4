# Run by `cmake --install`: puts the desktop entry in place. In /usr (the
# Debian package, or a system install) it starts `prismatollo` from the
# PATH; under any other prefix it names the installed program by its
# absolute path, as the desktop's PATH need not hold PREFIX/bin (a
# ~/.local/bin made after login, say). Expects DESKTOP_SOURCE, DESKTOP_STAGE,
# DESKTOP_DATADIR and DESKTOP_BINDIR (relative to the prefix, or absolute).
file(READ "${DESKTOP_SOURCE}" entry)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  if(IS_ABSOLUTE "${DESKTOP_BINDIR}")
    set(program "${DESKTOP_BINDIR}/prismatollo")
  else()
    set(program "${CMAKE_INSTALL_PREFIX}/${DESKTOP_BINDIR}/prismatollo")
  endif()
  # Quoted as a desktop entry's Exec wants: \ " ` $ escaped by a backslash
  # inside the quotes, each backslash then doubled as the file's strings
  # are, and % doubled.
  string(REPLACE "\\" "\\\\\\\\" program "${program}")
  foreach(character IN ITEMS "\"" "`" "$")
    string(REPLACE "${character}" "\\\\${character}" program "${program}")
  endforeach()
  string(REPLACE "%" "%%" program "${program}")
  string(REPLACE "\nExec=prismatollo " "\nExec=\"${program}\" " entry "${entry}")
endif()
file(WRITE "${DESKTOP_STAGE}/prismatollo.desktop" "${entry}")
file(INSTALL "${DESKTOP_STAGE}/prismatollo.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${DESKTOP_DATADIR}/applications")
