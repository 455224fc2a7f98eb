# What is installed where, and which Debian package holds it: `rect-overlay`, the program and
# its man page; `librect-overlay-dev`, the static library, its headers, a pkg-config file and a
# CMake package. `cpack -G DEB` in the build directory makes both.

# The development packages of overlayModules, the pkg-config modules the library links.
set(developmentDepends "libgtk-3-dev, libx11-dev, libxext-dev, libxcb1-dev, libwayland-dev")

set(programPackage rect-overlay)
set(libraryPackage librect-overlay${PROJECT_VERSION_MAJOR})
set(developmentPackage librect-overlay-dev)
set(docDir ${CMAKE_INSTALL_DATAROOTDIR}/doc)
list(JOIN overlayModules " " overlayModuleList)
set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/rect-overlay)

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

# Each package carries the licence as a machine-readable copyright file, and a changelog.
file(READ LICENSE licenseText)
if(NOT licenseText MATCHES "Copyright \\(c\\) ([^\n]*)")
    message(FATAL_ERROR "LICENSE names no copyright holders")
endif()
set(copyrightHolders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\nPermission" "Permission" licenseTerms "${licenseText}")
string(STRIP "${licenseTerms}" licenseTerms)
string(REPLACE "\n" "\n " licenseTerms " ${licenseTerms}")
string(REPLACE "\n \n" "\n .\n" licenseTerms "${licenseTerms}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n\n"
    "Files: *\n"
    "Copyright: ${copyrightHolders}\n"
    "License: Expat\n"
    "${licenseTerms}\n")

set(RECT_OVERLAY_MAINTAINER "rect-overlay developers <rect-overlay@example.org>" CACHE STRING
    "The Maintainer of the Debian packages (a placeholder address until someone publishes them)")
string(TIMESTAMP changelogDate "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/changelog
    "${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Version ${PROJECT_VERSION}.\n\n"
    " -- ${RECT_OVERLAY_MAINTAINER}  ${changelogDate}\n")
add_custom_command(OUTPUT changelog.gz
    COMMAND gzip -9nkf changelog
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_custom_target(debian-changelog ALL DEPENDS changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${docDir}/${programPackage} COMPONENT runtime)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${docDir}/${libraryPackage} COMPONENT library)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${docDir}/${developmentPackage} COMPONENT development)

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
set(CPACK_COMPONENTS_ALL runtime library development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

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
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${libraryPackage} (= ${PROJECT_VERSION}), ${developmentDepends}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "outline a region of the screen from a program (development files)
The static library behind rect-overlay, for programs that show an outline of
their own: a RectOverlay object shows a dark red outline on a transparent,
click-through, always-on-top window, moves it from any thread, and takes it
down when it is destroyed.
.
This package holds the library, its headers, a pkg-config file and a CMake
package.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${libraryPackage})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# ldconfig runs from dpkg's trigger; scripts of the package's own keep CPack's, which would call
# it directly, out.
set(libraryControl ${CMAKE_CURRENT_BINARY_DIR}/library-control)
file(WRITE ${libraryControl}/triggers "activate-noawait ldconfig\n")
file(WRITE ${libraryControl}/postinst "#!/bin/sh\nset -e\n")
file(WRITE ${libraryControl}/postrm "#!/bin/sh\nset -e\n")
file(CHMOD ${libraryControl}/postinst ${libraryControl}/postrm FILE_PERMISSIONS OWNER_READ
    OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    "${libraryControl}/triggers;${libraryControl}/postinst;${libraryControl}/postrm")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "outline a region of the screen from a program (shared library)
The library behind rect-overlay: it shows a dark red outline on a transparent,
click-through, always-on-top window, moves it from any thread, and takes it
down when asked, through a C++ and a C interface.")

include(CPack)
