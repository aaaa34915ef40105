# What the tool and the library install besides binaries, headers and the CMake package: manual
# pages, the log-on unit and autostart entry, docs, a pkg-config file; and the Debian package
# that CPack makes of all of it (cpack -G DEB in the build tree, or scripts/package.sh).

set(BRELVANT_MANUAL_PAGES man/brelvant.1 man/brelvant-drives.1 man/brelvant-drives.5)
set(BRELVANT_DOCS README.md docs/tool.md docs/network-drives.md docs/platform.md)

# Debian ships manual pages compressed; the sources stay plain roff.
foreach(page IN LISTS BRELVANT_MANUAL_PAGES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${compressed}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${page} VERBATIM)
  list(APPEND compressed_pages ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${compressed_pages})

install(FILES packaging/brelvant.service DESTINATION lib/systemd/user)
install(FILES packaging/brelvant.timer DESTINATION lib/systemd/user)
install(FILES ${BRELVANT_DOCS} packaging/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brelvant)

# Written at install time, so the file names the prefix the files really land in: the temporary
# prefix of `cmake --install --prefix`, or /usr in the package.
configure_file(packaging/support.pc.in ${CMAKE_CURRENT_BINARY_DIR}/support.pc.in @ONLY)
# The autostart entry belongs in /etc/xdg/autostart when the prefix is /usr, as for any package;
# under another prefix it stays inside that prefix.
install(CODE "
  file(READ \"${CMAKE_CURRENT_BINARY_DIR}/support.pc.in\" text)
  string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" text \"\${text}\")
  file(WRITE \"${CMAKE_CURRENT_BINARY_DIR}/support.pc\" \"\${text}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       TYPE FILE FILES \"${CMAKE_CURRENT_BINARY_DIR}/support.pc\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(autostart /etc/xdg/autostart)
  else()
    set(autostart \"\${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart\")
  endif()
  file(INSTALL DESTINATION \"\${autostart}\" TYPE FILE
       FILES \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/brelvant.desktop\")
")

set(CPACK_PACKAGE_NAME brelvant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "brelvant developers <brelvant@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reconnect remembered network drives")
set(CPACK_PACKAGE_DESCRIPTION "brelvant brings back a user's remembered network drives (cifs,
nfs, sshfs mounts named in its drive table and mounted through user,noauto fstab entries) at
log-on, and reports each in German; brelvant-drives lists and checks the drive table. The
package also holds the support library (static, with headers, a CMake package and a pkg-config
file), a systemd user unit and an XDG autostart entry.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cifs-utils, nfs-common, sshfs")
# The autostart entry lives under /etc: a user's edit of it survives upgrades.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Installs with DESTDIR, so install-time code sees the real prefix /usr (see above).
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
