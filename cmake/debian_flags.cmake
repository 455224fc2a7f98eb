# Debian's build flags, for a build that makes packages: what dpkg-buildflags gives (optimisation,
# the stack protector, format checks, _FORTIFY_SOURCE, relro) with every hardening feature on
# (bindnow, and PIE, which Debian's compiler makes by default), as debhelper passes them to a
# package's build; DEB_BUILD_MAINT_OPTIONS and DEB_<FLAG>_APPEND from the environment still apply.
# CMake reads no CPPFLAGS, so the preprocessor's flags go with the compilers', as debhelper does.
#
# dpkg-buildflags maps the directory it runs in to "."; a CMake build compiles in the build tree,
# wherever that is, from sources elsewhere, so the maps here name both trees instead. Two builds
# from two different places then write the same paths into the debugging information, and the
# same build IDs into the binaries.
#
# Set as the directory's flags at the end of its configuration, they reach every target in it,
# those defined before this file too.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(debianFlagsDefault OFF)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    if(DPKG_BUILDFLAGS)
        set(debianFlagsDefault ON)
    else()
        message(WARNING "No dpkg-buildflags (Debian: dpkg-dev): this build for /usr goes without "
            "Debian's build flags, and packages made from it lack their dependencies")
    endif()
endif()
option(RECT_OVERLAY_DEBIAN_FLAGS
    "Build with dpkg-buildflags' flags, hardening on (default: on for a build for /usr)"
    ${debianFlagsDefault})

if(RECT_OVERLAY_DEBIAN_FLAGS)
    if(NOT DPKG_BUILDFLAGS)
        message(FATAL_ERROR "RECT_OVERLAY_DEBIAN_FLAGS needs dpkg-buildflags (Debian: dpkg-dev)")
    endif()
    set(maintainerOptions "hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${maintainerOptions}"
                ${DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
        endif()
        string(REGEX REPLACE "-f(file|debug|macro)-prefix-map=[^ ]*" "" flags "${flags}")
        string(REGEX REPLACE " +" " " debian${kind} "${flags}")
    endforeach()
    # The later map wins where both match: a build tree inside the source tree is "build" too.
    set(prefixMaps "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
    string(APPEND CMAKE_C_FLAGS " ${debianCPPFLAGS} ${debianCFLAGS} ${prefixMaps}")
    string(APPEND CMAKE_CXX_FLAGS " ${debianCPPFLAGS} ${debianCXXFLAGS} ${prefixMaps}")
    foreach(kind EXE SHARED MODULE)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${debianLDFLAGS}")
    endforeach()
endif()
