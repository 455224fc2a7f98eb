# What is installed where, and which Debian package holds it, by install component:
#   runtime      rect-overlay: the program and its man page;
#   library      librect-overlay1: the shared library and its X11 module, a private plugin
#                in rect-overlay-1/ beside it, which dpkg-shlibdeps reads for the package's
#                dependencies (GDK's among them) as it reads the library;
#   development  librect-overlay-dev: the headers, the library's link, the static library, a
#                pkg-config file and a CMake package;
#   runtime-debug, library-debug
#                rect-overlay-dbgsym, librect-overlay1-dbgsym: the debugging symbols of the
#                program and of the library and its module, as Debian's dbgsym packages hold
#                them.
# `cpack -G DEB` in a build configured for /usr makes them all, with Debian's build flags
# (cmake/debian_flags.cmake).
include(cmake/debian_flags.cmake)

# The development packages of overlayModules, the pkg-config modules the library links: a
# client's `pkg-config --cflags` and `--static` need each of them.
set(developmentDepends "libgtk-3-dev, libx11-dev, libxext-dev, libxdamage-dev, libxfixes-dev, \
libxcb1-dev, libwayland-dev")

set(programPackage rect-overlay)
set(libraryPackage librect-overlay${PROJECT_VERSION_MAJOR})
set(developmentPackage librect-overlay-dev)
set(docDir ${CMAKE_INSTALL_DATAROOTDIR}/doc)
list(JOIN overlayModules " " overlayModuleList)
set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/rect-overlay)
set(debianDir ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${debianDir})

# The man page carries the project's version, and the date of the build, or the one
# SOURCE_DATE_EPOCH gives, as reproducible builds set it. Debian installs man pages compressed.
string(TIMESTAMP manDate "%Y-%m-%d" UTC)
configure_file(doc/rect-overlay.1.in rect-overlay.1 @ONLY)
# gzip -n leaves the name and time out of the header, so that the same page compresses the same.
add_custom_command(OUTPUT rect-overlay.1.gz
    COMMAND gzip -9nkf rect-overlay.1
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/rect-overlay.1
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_custom_target(man-page ALL DEPENDS rect-overlay.1.gz)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rect-overlay.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
# A stripped install (cpack, or cmake --install --strip) strips the program but leaves a static
# library whole: both are finished here as Debian's dh_strip would, the library stripped of its
# debugging sections only, and neither keeping the compiler's notes.
function(finishStripping component path)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" ${ARGN}
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR \"could not strip ${path}\")
    endif()
endif()" COMPONENT ${component})
endfunction()
finishStripping(runtime ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:rect-overlay>
    --remove-section=.comment --remove-section=.note)
foreach(path $<TARGET_FILE_NAME:rect_overlay> ${x11ModuleDir}/$<TARGET_FILE_NAME:x11_surface>)
    finishStripping(library ${CMAKE_INSTALL_LIBDIR}/${path}
        --remove-section=.comment --remove-section=.note)
endforeach()
finishStripping(development ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:rect_overlay_static>
    --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives)

install(EXPORT rect-overlay-targets NAMESPACE rect-overlay:: DESTINATION ${packageDir}
    COMPONENT development)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(rect-overlay-config-version.cmake COMPATIBILITY SameMajorVersion)
configure_file(cmake/rect-overlay-config.cmake.in rect-overlay-config.cmake @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rect-overlay-config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/rect-overlay-config-version.cmake
    DESTINATION ${packageDir} COMPONENT development)

# The .pc file finds the prefix from its own place, so that an installed tree can move (or be
# installed with --prefix); the relative path is worked out here, for a libdir of any depth
# (lib/x86_64-linux-gnu under Debian's layout). Absolute directories are taken as they are.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(pcPrefix "${CMAKE_INSTALL_PREFIX}")
    set(pcLibdir "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(pcIncludedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
    file(RELATIVE_PATH pcUp "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
    string(REGEX REPLACE "/$" "" pcUp "${pcUp}")
    set(pcPrefix "\${pcfiledir}/${pcUp}")
    set(pcLibdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(pcIncludedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
list(TRANSFORM CMAKE_DL_LIBS PREPEND "-l" OUTPUT_VARIABLE pcDlLibs)
configure_file(cmake/rect-overlay.pc.in rect-overlay.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rect-overlay.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The debugging symbols of the program, of the library and of its module, split off the build tree's unstripped
# files into /usr/lib/debug/.build-id/, where gdb and debuginfod look them up by the build ID
# that the stripped copies keep. Only the packages install them; a plain installation leaves
# them out.
function(installDebugSymbols component target)
    install(CODE "execute_process(COMMAND \"${CMAKE_READELF}\" -n \"$<TARGET_FILE:${target}>\"
    OUTPUT_VARIABLE notes)
if(NOT notes MATCHES \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\")
    message(FATAL_ERROR \"$<TARGET_FILE_NAME:${target}> has no build ID\")
endif()
set(debugDir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${CMAKE_MATCH_1}\")
set(debugFile \"\${debugDir}/\${CMAKE_MATCH_2}.debug\")
file(MAKE_DIRECTORY \"\${debugDir}\")
execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug --compress-debug-sections
    \"$<TARGET_FILE:${target}>\" \"\${debugFile}\" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR \"could not copy the debugging symbols of $<TARGET_FILE_NAME:${target}>\")
endif()
file(CHMOD \"\${debugFile}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)"
        COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
installDebugSymbols(runtime-debug rect-overlay)
installDebugSymbols(library-debug rect_overlay)
installDebugSymbols(library-debug x11_surface)

# Each package carries a machine-readable copyright file: the MIT licence of LICENSE, and the
# notices of the protocol descriptions whose generated code is built into the program and the
# library: the layer shell's, in this tree, and those that Debian's wayland-protocols installs.
# Each licence asks for its notice in the documentation.
function(copyrightText text output)
    string(STRIP "${text}" text)
    string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
    string(REPLACE "\n" "\n " text " ${text}")
    string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
    set(${output} "${text}" PARENT_SCOPE)
endfunction()
# A stanza for a protocol description: its copyright lines and the terms under them.
function(protocolStanza xml name license comment output)
    file(READ ${xml} text)
    if(NOT text MATCHES "<copyright>(.*)</copyright>")
        message(FATAL_ERROR "${xml} has no copyright notice")
    endif()
    set(notice "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "Copyright © [^\n]*" lines "${notice}")
    if(NOT lines)
        message(FATAL_ERROR "${xml} names no copyright holders")
    endif()
    list(TRANSFORM lines REPLACE "^Copyright © +" "")
    list(TRANSFORM lines REPLACE "  +" " ")
    list(JOIN lines "\n " holders)
    string(REGEX REPLACE "^.*Copyright © [^\n]*\n" "" terms "${notice}")
    copyrightText("${terms}" terms)
    set(${output}
        "Files: ${name}\nCopyright: ${holders}\nLicense: ${license}\n${terms}\nComment: ${comment}\n"
        PARENT_SCOPE)
endfunction()
file(READ LICENSE licenseText)
if(NOT licenseText MATCHES "Copyright \\(c\\) ([^\n]*)")
    message(FATAL_ERROR "LICENSE names no copyright holders")
endif()
set(copyrightHolders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\nPermission" "Permission" licenseTerms "${licenseText}")
copyrightText("${licenseTerms}" licenseTerms)
set(layerShell protocols/wlr-layer-shell-unstable-v1.xml)
string(CONCAT layerShellComment "The program and the library are built with the code that "
    "wayland-scanner\n generates from this file.")
protocolStanza(${layerShell} ${layerShell} HPND-sell-variant "${layerShellComment}"
    protocolStanzas)
string(CONCAT installedComment "Installed by Debian's wayland-protocols, not part of this "
    "source: the\n program and the library are built with the code that wayland-scanner\n "
    "generates from it.")
foreach(protocol ${installedProtocols})
    protocolStanza(${WAYLAND_PROTOCOLS_DIR}/${protocol} "wayland-protocols/${protocol}" Expat
        "${installedComment}" stanza)
    string(APPEND protocolStanzas "\n${stanza}")
endforeach()
file(WRITE ${debianDir}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n\n"
    "Files: *\n"
    "Copyright: ${copyrightHolders}\n"
    "License: Expat\n"
    "${licenseTerms}\n\n"
    "${protocolStanzas}")

# The changelog's entry carries the project's version, the Maintainer and the date of the build,
# or the one SOURCE_DATE_EPOCH gives.
set(RECT_OVERLAY_MAINTAINER "rect-overlay developers <rect-overlay@example.org>" CACHE STRING
    "The Maintainer of the Debian packages (a placeholder address until someone publishes them)")
string(TIMESTAMP changelogDate "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cmake/changelog.in ${debianDir}/changelog @ONLY)
add_custom_command(OUTPUT ${debianDir}/changelog.gz
    COMMAND gzip -9nkf changelog
    DEPENDS ${debianDir}/changelog
    WORKING_DIRECTORY ${debianDir})
add_custom_target(debian-changelog ALL DEPENDS ${debianDir}/changelog.gz)
function(installPackageDocuments component package)
    install(FILES ${debianDir}/copyright ${debianDir}/changelog.gz
        DESTINATION ${docDir}/${package} COMPONENT ${component} ${ARGN})
endfunction()
installPackageDocuments(runtime ${programPackage})
installPackageDocuments(library ${libraryPackage})
installPackageDocuments(development ${developmentPackage})
installPackageDocuments(runtime-debug ${programPackage}-dbgsym EXCLUDE_FROM_ALL)
installPackageDocuments(library-debug ${libraryPackage}-dbgsym EXCLUDE_FROM_ALL)

# The library's symbols and shlibs files, for dpkg-shlibdeps, and the ldconfig trigger that
# Debian's policy asks of a package with a shared library in the loader's directories.
# (CPack's own shlibs file would take the debug packages' files for libraries too.)
add_custom_command(OUTPUT ${debianDir}/symbols
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:rect_overlay>
        -DSONAME=$<TARGET_SONAME_FILE_NAME:rect_overlay> -DPACKAGE=${libraryPackage}
        -DDEVELOPMENT_PACKAGE=${developmentPackage} -DVERSION=${PROJECT_VERSION}
        -DNM=${CMAKE_NM} -DOUTPUT=${debianDir}/symbols
        -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_symbols.cmake
    DEPENDS rect_overlay ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_symbols.cmake)
add_custom_target(debian-symbols ALL DEPENDS ${debianDir}/symbols)
# librect-overlay.so.1: the name before ".so", and the SOVERSION, the project's major version.
file(WRITE ${debianDir}/shlibs
    "librect-overlay ${PROJECT_VERSION_MAJOR} ${libraryPackage} (>= ${PROJECT_VERSION})\n")
file(WRITE ${debianDir}/triggers "activate-noawait ldconfig\n")

set(CPACK_GENERATOR DEB)
# The packages install where the build was configured to: Debian's layout needs
# -DCMAKE_INSTALL_PREFIX=/usr, which also gives the multiarch libdir.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${RECT_OVERLAY_MAINTAINER}")
# The first line of each package's description below is its synopsis: CPack puts the summary
# before each of them unless the summary is CPack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack writes no Multi-Arch field; a line break in the Priority puts the field after it.
set(multiArchSame "optional\nMulti-Arch: same")

set(CPACK_COMPONENTS_ALL runtime library development runtime-debug library-debug)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${programPackage})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION x11)
# The program loads the library at run time, where dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${libraryPackage} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "outline a region of the screen until told to stop
rect-overlay marks a rectangular region of the screen with a dark red
outline, three pixels wide, on a transparent, click-through, always-on-top
window that covers the monitor holding the region's centre. Another program
or a user starts it with the region's position and size, and stops it with
SIGQUIT. It runs on X11 with a compositing manager, and natively under
Wayland compositors that offer the wlr layer shell.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${developmentPackage})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_PRIORITY "${multiArchSame}")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${libraryPackage} (= ${PROJECT_VERSION}), ${developmentDepends}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "outline a region of the screen from a program (development files)
The library behind rect-overlay, for programs that show an outline of their
own: a RectOverlay object, or its C counterpart, shows a dark red outline on
a transparent, click-through, always-on-top window, moves it from any thread,
and takes it down when it is destroyed.
.
This package holds the headers, the static library, a pkg-config file and a
CMake package.")

set(CPACK_DEBIAN_RUNTIME-DEBUG_PACKAGE_NAME ${programPackage}-dbgsym)
set(CPACK_DEBIAN_RUNTIME-DEBUG_PACKAGE_DEPENDS "${programPackage} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_RUNTIME-DEBUG_DESCRIPTION "debug symbols for ${programPackage}
The debugging symbols of the program rect-overlay, which gdb finds by the
program's build ID.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${libraryPackage})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_PRIORITY "${multiArchSame}")
# No maintainer scripts: CPack writes a postinst and a postrm that call ldconfig, which the
# trigger replaces, unless the control files name scripts of their own; these names lead
# nowhere, so the package has none (CPack warns of the missing files).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${debianDir}/symbols ${debianDir}/shlibs
    ${debianDir}/triggers
    ${debianDir}/no-maintainer-scripts/postinst ${debianDir}/no-maintainer-scripts/postrm)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "outline a region of the screen from a program (shared library)
The library behind rect-overlay, for programs that show an outline of their
own: it shows a dark red outline on a transparent, click-through,
always-on-top window, moves it from any thread, and takes it down when asked,
through a C++ and a C interface.")

set(CPACK_DEBIAN_LIBRARY-DEBUG_PACKAGE_NAME ${libraryPackage}-dbgsym)
set(CPACK_DEBIAN_LIBRARY-DEBUG_PACKAGE_PRIORITY "${multiArchSame}")
set(CPACK_DEBIAN_LIBRARY-DEBUG_PACKAGE_DEPENDS "${libraryPackage} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_LIBRARY-DEBUG_DESCRIPTION "debug symbols for ${libraryPackage}
The debugging symbols of the shared library librect-overlay and of its X11
module, which gdb finds by their build IDs.")
foreach(component RUNTIME-DEBUG LIBRARY-DEBUG)
    set(CPACK_DEBIAN_${component}_PACKAGE_SECTION debug)
    set(CPACK_DEBIAN_${component}_PACKAGE_SHLIBDEPS OFF)
endforeach()

include(CPack)
