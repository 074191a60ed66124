# Install rules, manual pages, the systemd unit, bash completion and the
# Debian package (CPack). Included from the top CMakeLists.txt.
include(GNUInstallDirs)

set(MIKORDA_PROGRAMS mikorda-lpt mikorda-pio dragon-sim)
if(TARGET mikorda-disk)
    list(APPEND MIKORDA_PROGRAMS mikorda-disk)
endif()
install(TARGETS ${MIKORDA_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The shipped help, key maps and saver text: the same build outputs the
# programs carry built in, installed where a packager or user can see them.
set(shipped_paths "")
foreach(entry IN LISTS MIKORDA_SHIPPED_FILES)
    string(FIND "${entry}" "=" eq)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${entry}" ${from} -1 path)
    list(APPEND shipped_paths ${path})
endforeach()
install(FILES ${shipped_paths} DESTINATION ${CMAKE_INSTALL_DATADIR}/mikorda)

# Manual pages, from scdoc sources; the two servers share one source.
find_program(SCDOC scdoc REQUIRED)
set(man_dir ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${man_dir})
set(MIKORDA_MAN_PAGES "")
function(mikorda_man_page name source)
    add_custom_command(OUTPUT ${man_dir}/${name}.1
        COMMAND ${SCDOC} < ${source} > ${man_dir}/${name}.1
        DEPENDS ${source} COMMENT "Manual page ${name}(1)" VERBATIM)
    add_custom_command(OUTPUT ${man_dir}/${name}.1.gz
        COMMAND gzip -9nkf ${man_dir}/${name}.1
        DEPENDS ${man_dir}/${name}.1 VERBATIM)
    set(MIKORDA_MAN_PAGES ${MIKORDA_MAN_PAGES} ${man_dir}/${name}.1 PARENT_SCOPE)
    set(MIKORDA_MAN_PAGES_GZ ${MIKORDA_MAN_PAGES_GZ} ${man_dir}/${name}.1.gz PARENT_SCOPE)
endfunction()
set(MIKORDA_DOCDIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/mikorda)
foreach(server lpt pio)
    set(PROGRAM mikorda-${server})
    if(server STREQUAL "lpt")
        set(OTHER_PROGRAM mikorda-pio)
        set(CABLE "printer port")
        set(CABLE_LONG "the PC's bidirectional printer port")
        set(DEFAULT_LINK "*lpt:/dev/parport0*")
    else()
        set(OTHER_PROGRAM mikorda-lpt)
        set(CABLE "8255 card")
        set(CABLE_LONG "an 8255 PPI card in the PC")
        set(DEFAULT_LINK "*io:* at the configured base address (0x310 unless set)")
    endif()
    set(DATADIR ${CMAKE_INSTALL_FULL_DATADIR})
    set(DOCDIR ${MIKORDA_DOCDIR})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/man/mikorda.1.scd.in ${man_dir}/${PROGRAM}.1.scd @ONLY)
    mikorda_man_page(${PROGRAM} ${man_dir}/${PROGRAM}.1.scd)
endforeach()
mikorda_man_page(dragon-sim ${CMAKE_CURRENT_LIST_DIR}/man/dragon-sim.1.scd)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/man/mikorda-disk.1.scd)
    mikorda_man_page(mikorda-disk ${CMAKE_CURRENT_LIST_DIR}/man/mikorda-disk.1.scd)
endif()
add_custom_target(man_pages ALL DEPENDS ${MIKORDA_MAN_PAGES} ${MIKORDA_MAN_PAGES_GZ})
install(FILES ${MIKORDA_MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Documents: the README, the protocol, the changes, the copyright, and the
# service's example settings.
set(changelog_debian ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_debian}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/docs/changelog.md
            -DOUTPUT=${CMAKE_BINARY_DIR}/changelog.Debian -DVERSION=${PROJECT_VERSION}-1
            -P ${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/changelog.Debian
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/changelog.md ${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake
    VERBATIM)
set(changelog_upstream ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_upstream}
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/docs/changelog.md > ${changelog_upstream}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/changelog.md VERBATIM)
add_custom_target(changelogs ALL DEPENDS ${changelog_debian} ${changelog_upstream})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog_debian}
    ${changelog_upstream} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mikorda)
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/protocol.md)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/protocol.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mikorda)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/systemd/example.conf
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mikorda/examples)

# The service for a headless host, written at install time so that its
# ExecStart names the programs where they are installed (--prefix included).
set(MIKORDA_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
    "where mikorda@.service is installed, relative to the prefix or absolute")
install(CODE "
    set(BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/systemd/mikorda@.service.in\"
        \"${CMAKE_BINARY_DIR}/systemd/mikorda@.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/systemd/mikorda@.service DESTINATION ${MIKORDA_SYSTEMD_UNIT_DIR})

# bash completion: one file, and a link for each program it completes.
set(completion_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/completion/mikorda.bash DESTINATION ${completion_dir}
    RENAME mikorda-lpt)
set(completed_programs ${MIKORDA_PROGRAMS})
list(REMOVE_ITEM completed_programs mikorda-lpt)
foreach(program ${completed_programs})
    install(CODE "file(CREATE_LINK mikorda-lpt
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${completion_dir}/${program}\" SYMBOLIC)")
endforeach()

# The Debian package: scripts/package.sh builds it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mikorda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_CONTACT "Mi-Korda developers <maintainers@mi-korda.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PC-side server for a Dragon computer running OS-9")
# The long description, paragraph by paragraph (CPack puts the summary above
# it and indents each line).
set(CPACK_PACKAGE_DESCRIPTION
"Mi-Korda turns a Linux PC into the companion of a Dragon computer running
OS-9, cabled to it through the printer port or an 8255 card. The PC becomes
the Dragon's console (VT100 or GO51 emulation, in a terminal or a desktop
window), its hard disks (image files), its file server (PC files,
directories and serial ports), its graphics screen and clock, and runs PC
commands for it. Menus, dialogs, help, key maps, copy and paste, capture
and a screen saver sit over the Dragon's screen.
.
The package holds mikorda-lpt (printer port), mikorda-pio (8255 card),
dragon-sim (a virtual Dragon that drives either over a byte stream),
mikorda-disk (makes, lists, copies and checks OS-9 disk images), manual
pages, bash completion and a systemd unit for a headless host.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://mi-korda.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "console-data, hershey-fonts-data")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

# Checks of what is installed: the install rules, the manual pages and the
# unit (tests/install_check.sh), and the package (tests/package_check.sh).
if(MIKORDA_TESTS)
    add_test(NAME installed_programs COMMAND ${CMAKE_SOURCE_DIR}/tests/install_check.sh
        ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/install-check)
    add_test(NAME debian_package COMMAND ${CMAKE_SOURCE_DIR}/tests/package_check.sh
        ${CMAKE_BINARY_DIR}/package-check)
    set_tests_properties(installed_programs debian_package PROPERTIES TIMEOUT 600)
endif()
