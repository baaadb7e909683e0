# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made by CPack from this build's own install rules, so
# that `cmake --install` and the package install the same files. Its
# Depends come from dpkg-shlibdeps on the program as linked, so a library
# added to or dropped from the link changes them without a list to keep;
# only what the program uses without linking it is named here.
#
# Debian wants the changelog and the manual page compressed with gzip -9n
# (no name or time stamp, so that a rebuild gives the same bytes); they are
# installed compressed by `cmake --install` too, where man reads them alike.

# The package's version is the project's: the changelog's newest entry and
# the metainfo's newest release must name it, or a release would go out
# with a package that says one version and a program that says another.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^morse-keyer \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog's newest entry is not version ${PROJECT_VERSION}: "
    "${changelog_top}")
endif()
set(MK_METAINFO io.github.morsekeyer.morsekeyer.metainfo.xml)
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/${MK_METAINFO} metainfo_release
  REGEX "<release " LIMIT_COUNT 1)
if(NOT metainfo_release MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/${MK_METAINFO}'s newest release is not version "
    "${PROJECT_VERSION}: ${metainfo_release}")
endif()

set(MK_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/packaging/morse-keyer.1)
configure_file(packaging/morse-keyer.1 ${MK_MANPAGE} @ONLY)
set(mk_compressed)
foreach(plain ${MK_MANPAGE} ${CMAKE_SOURCE_DIR}/packaging/changelog)
  get_filename_component(name ${plain} NAME)
  set(packed ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" gzip ${plain} ${packed}
    DEPENDS ${plain} VERBATIM)
  list(APPEND mk_compressed ${packed})
endforeach()
add_custom_target(packaging_docs ALL DEPENDS ${mk_compressed})

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/morse-keyer.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/${MK_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# systemd looks for the package's user units under /usr/lib, whatever the
# libraries' multiarch folder.
install(FILES packaging/morse-keyer.service DESTINATION lib/systemd/user)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# CPack builds its "preinstall" target before it installs, and that would
# go over every test and benchmark of a build like ./test's; the package
# holds only what scripts/package.sh builds by name. (The README installs
# with `cmake --install`, which builds nothing either way.)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morse-keyer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Morse Keyer maintainers <maintainers@users.noreply.c-seed-cc23f6fb.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Morse transmitter keying a text on the sound card and a serial port")
# CPack puts the summary above it as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Morse Keyer is a desktop Morse transmitter for one operator. A text typed
into its window, or loaded from a Windows-1251 file, is keyed as Morse code
on two outputs at once: a click-free tone on the sound card and the DTR and
RTS lines of a serial port, where a relay works a real transmitter's key.
The text can also be written to a WAV, FLAC, Ogg Vorbis or Opus file
exactly as it would be keyed. Run as a network keyer (morse-keyer --daemon,
a systemd user unit), it keys for logging programs that speak the cwdaemon
protocol on UDP. The program speaks Russian.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's fixed layout is drawn for Liberation Sans: in a wider font,
# such as DejaVu Sans, which is all a minimal system has, its captions are
# cut off. The program loads it by name, so no library brings it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
# The event sounds' theme, the toolkit's Russian buttons, and real time for
# the line threads: the program runs without each, a little worse. The
# sound server is the desktop's own and is never pulled in; nor is
# libcanberra's backend for it, which depends on a server (apt would bring
# PulseAudio along where there is none) and comes with the desktop's.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop, qt6-translations-l10n, rtkit")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libcanberra-pulse")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Whatever the umask of whoever builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
