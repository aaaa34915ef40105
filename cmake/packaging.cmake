# What gets installed, and the two Debian packages CPack makes of it in one run (cpack -G DEB in
# a build tree configured with the prefix /usr, or scripts/package.sh, which builds as Debian
# does):
#   brelvant                 component "tool": the two commands, manual pages, the systemd user
#                            units, the autostart entry and the tool's docs
#   libbrelvant-support-dev  component "dev": the static library, headers, pkg-config file,
#                            CMake package and the library's docs
# Both carry the copyright file and the changelog (packaging/changelog, in debian/changelog form).

include(CMakePackageConfigHelpers)

# Who answers for the packages: the Maintainer field. Owners set their own address with
# -DBRELVANT_MAINTAINER="Name <address>"; sign the next entry of packaging/changelog with it too.
set(BRELVANT_MAINTAINER "brelvant developers <maintainers@brelvant.invalid>" CACHE STRING
  "Maintainer of the Debian packages: \"Name <address>\"")

set(BRELVANT_MANUAL_PAGES man/brelvant.1 man/brelvant-drives.1 man/brelvant-drives.5)
set(BRELVANT_TOOL_DOCS docs/tool.md docs/network-drives.md docs/platform.md)
set(BRELVANT_LIBRARY_DOCS docs/paths.md docs/file-access.md docs/datetime.md docs/containers.md
  docs/listing.md docs/tables.md docs/file-operations.md docs/text.md docs/platform.md)
set(packaged_dir ${CMAKE_CURRENT_BINARY_DIR}/packaged)

# gzip -9n as dh_compress does: no name or time stamp in the file, so builds are reproducible.
function(brelvant_gzip source compressed)
  get_filename_component(directory ${compressed} DIRECTORY)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND gzip -9 -n -c ${source} > ${compressed}
    DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY BRELVANT_PACKAGED_FILES ${compressed})
endfunction()

# A document as Debian installs it: compressed when over 4 kB (dh_compress's rule), as is.
function(brelvant_install_doc source component)
  get_filename_component(name ${source} NAME)
  set(path ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  set(destination ${BRELVANT_DOCDIR_${component}})
  file(SIZE ${path} size)
  if(size GREATER 4096)
    brelvant_gzip(${path} ${packaged_dir}/${component}/${name}.gz)
    install(FILES ${packaged_dir}/${component}/${name}.gz DESTINATION ${destination}
      COMPONENT ${component})
  else()
    install(FILES ${path} DESTINATION ${destination} COMPONENT ${component})
  endif()
endfunction()

# A stripped install (cmake --install --strip, or CPack, which strips) strips as dh_strip does:
# CMake's own strip leaves static libraries alone and keeps the compiler's .comment and .note
# sections in programs. A static library keeps the symbols it needs and loses its debug
# information. Files are relative to the prefix.
function(brelvant_strip_on_install component)
  cmake_parse_arguments(PARSE_ARGV 1 strip "" "" "OPTIONS;FILES")
  set(files)
  foreach(file IN LISTS strip_FILES)
    string(APPEND files " \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"")
  endforeach()
  list(JOIN strip_OPTIONS " " options)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" ${options} --remove-section=.comment
                        --remove-section=.note ${files} RESULT_VARIABLE status)
      if(status)
        message(FATAL_ERROR \"could not strip ${strip_FILES}\")
      endif()
    endif()
  " COMPONENT ${component})
endfunction()

set(BRELVANT_DOCDIR_tool ${CMAKE_INSTALL_DATAROOTDIR}/doc/brelvant)
set(BRELVANT_DOCDIR_dev ${CMAKE_INSTALL_DATAROOTDIR}/doc/libbrelvant-support-dev)

# --- brelvant -----------------------------------------------------------------------------------
install(TARGETS brelvant brelvant-drives RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
brelvant_strip_on_install(tool OPTIONS --strip-unneeded FILES
  ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:brelvant>
  ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:brelvant-drives>)

foreach(page IN LISTS BRELVANT_MANUAL_PAGES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  brelvant_gzip(${CMAKE_CURRENT_SOURCE_DIR}/${page} ${packaged_dir}/man/${name}.gz)
  install(FILES ${packaged_dir}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT tool)
endforeach()

# Every user unit in packaging/ (services and their timers) goes to systemd's user unit directory.
file(GLOB BRELVANT_USER_UNITS CONFIGURE_DEPENDS packaging/*.service packaging/*.timer)
install(FILES ${BRELVANT_USER_UNITS} DESTINATION lib/systemd/user COMPONENT tool)

install(FILES packaging/README.brelvant.md DESTINATION ${BRELVANT_DOCDIR_tool}
  RENAME README.md COMPONENT tool)
foreach(doc IN LISTS BRELVANT_TOOL_DOCS)
  brelvant_install_doc(${doc} tool)
endforeach()

# The autostart entry belongs in /etc/xdg/autostart when the prefix is /usr, as for any package;
# under another prefix it stays inside that prefix.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(autostart /etc/xdg/autostart)
  else()
    set(autostart \"\${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart\")
  endif()
  file(INSTALL DESTINATION \"\${autostart}\" TYPE FILE
       FILES \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/brelvant.desktop\")
" COMPONENT tool)

# --- libbrelvant-support-dev --------------------------------------------------------------------
# The public headers (the file set of CMakeLists.txt) under <includedir>/brelvant/support/.
install(TARGETS support EXPORT BrelvantSupportTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brelvant COMPONENT dev)

brelvant_strip_on_install(dev OPTIONS --strip-debug --enable-deterministic-archives FILES
  ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:support>)

set(cmake_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/BrelvantSupport)
install(EXPORT BrelvantSupportTargets NAMESPACE brelvant:: DESTINATION ${cmake_package_dir}
  COMPONENT dev)
configure_package_config_file(cmake/BrelvantSupportConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/BrelvantSupportConfig.cmake INSTALL_DESTINATION ${cmake_package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/BrelvantSupportConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/BrelvantSupportConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/BrelvantSupportConfigVersion.cmake
  DESTINATION ${cmake_package_dir} COMPONENT dev)

# Written at install time, so the file names the prefix the files really land in: the temporary
# prefix of `cmake --install --prefix`, or /usr in the package.
configure_file(packaging/brelvant-support.pc.in ${CMAKE_CURRENT_BINARY_DIR}/brelvant-support.pc.in
  @ONLY)
install(CODE "
  file(READ \"${CMAKE_CURRENT_BINARY_DIR}/brelvant-support.pc.in\" text)
  string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" text \"\${text}\")
  file(WRITE \"${CMAKE_CURRENT_BINARY_DIR}/brelvant-support.pc\" \"\${text}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       TYPE FILE FILES \"${CMAKE_CURRENT_BINARY_DIR}/brelvant-support.pc\")
" COMPONENT dev)

install(FILES packaging/README.libbrelvant-support-dev.md DESTINATION ${BRELVANT_DOCDIR_dev}
  RENAME README.md COMPONENT dev)
foreach(doc IN LISTS BRELVANT_LIBRARY_DOCS)
  brelvant_install_doc(${doc} dev)
endforeach()

# --- Both ---------------------------------------------------------------------------------------
# A package whose version has no Debian revision is native: its changelog is changelog.gz.
brelvant_gzip(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${packaged_dir}/changelog.gz)
foreach(component IN ITEMS tool dev)
  install(FILES packaging/copyright ${packaged_dir}/changelog.gz
    DESTINATION ${BRELVANT_DOCDIR_${component}} COMPONENT ${component})
endforeach()

# lintian overrides: packaging/lintian-overrides/<package>, every override under a comment that
# says why (the package test holds them to that).
foreach(package IN ITEMS brelvant:tool libbrelvant-support-dev:dev)
  string(REPLACE ":" ";" pair ${package})
  list(GET pair 0 name)
  list(GET pair 1 component)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides/${name})
    install(FILES packaging/lintian-overrides/${name}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
  endif()
endforeach()

get_property(packaged_files GLOBAL PROPERTY BRELVANT_PACKAGED_FILES)
add_custom_target(packaged_files ALL DEPENDS ${packaged_files})

# --- CPack --------------------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME brelvant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BRELVANT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRELVANT_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME brelvant)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS ON)
# Each helper serves one kind of share; a user installs the one for the shares in the table.
set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS "cifs-utils, nfs-common, sshfs")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "reconnect remembered network drives at log-on
brelvant brings back a user's remembered network drives (cifs, nfs and sshfs
mounts named in its drive table, each with an fstab entry a user may mount)
at log-on and reports each in German; brelvant-drives lists and checks the
drive table. A systemd user unit and an XDG autostart entry run it at log-on.

Install the mount helper for each kind of share in the table: cifs-utils for
Windows and Samba (cifs) shares, nfs-common for NFS exports, sshfs for folders
reached over SSH.")
# The autostart entry lives under /etc: a user's edit of it survives upgrades.
set(CPACK_DEBIAN_TOOL_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/packaging/conffiles)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libbrelvant-support-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "support library of brelvant (static library and headers)
The support library beneath brelvant gives C++20 programs on Linux the file
semantics of Windows: drive letters, names without regard to case, file
attributes, remembered network drives that are reconnected on access, and
long-path file and tree operations; besides date-time records, directory
listings and tree walks, file tables, money amounts in German notation and
text-file fields.

This package holds the static library, its headers under
/usr/include/brelvant/support, the pkg-config module brelvant-support and the
CMake package BrelvantSupport with the target brelvant::support.")

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Installs with DESTDIR, so install-time code sees the real prefix /usr (see above).
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
