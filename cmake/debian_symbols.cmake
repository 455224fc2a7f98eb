# Writes the Debian symbols file of a shared library: each symbol it exports, with the version
# that first had it, so that dpkg-shlibdeps gives a program the lowest version it can run with.
# Every symbol is as old as the library's first version, which this file is written for.
#   cmake -DLIBRARY=... -DSONAME=... -DPACKAGE=... -DDEVELOPMENT_PACKAGE=... -DVERSION=...
#         -DNM=... -DOUTPUT=... -P debian_symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(symbols "")
foreach(line IN LISTS lines)
    # "<address> <type> <name>[@@<node>|@<node>]"; a version node itself is an absolute symbol.
    if(NOT line MATCHES "^[0-9a-f]+ ([A-Za-z]) ([^@ ]+)(@@?([^ ]+))?$")
        continue()
    endif()
    set(name ${CMAKE_MATCH_2})
    if(CMAKE_MATCH_4)
        set(node ${CMAKE_MATCH_4})
    elseif(CMAKE_MATCH_1 STREQUAL "A")
        set(node ${name})
    else()
        set(node Base)
    endif()
    list(APPEND symbols " ${name}@${node} ${VERSION}")
endforeach()
if(NOT symbols)
    message(FATAL_ERROR "${LIBRARY} exports nothing")
endif()
list(SORT symbols)
list(REMOVE_DUPLICATES symbols)
list(JOIN symbols "\n" body)
file(WRITE ${OUTPUT} "${SONAME} ${PACKAGE} #MINVER#\n"
    "* Build-Depends-Package: ${DEVELOPMENT_PACKAGE}\n${body}\n")
