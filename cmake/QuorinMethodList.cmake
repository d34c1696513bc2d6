# Writes a plug-in's method list from its sources, at build time (quorin_add_plugin runs it):
#   cmake -DOUTPUT=NAME.inf -DDESCRIPTION=text -DSOURCES=a.cpp;b.cpp -DCAPACITY=21 -P this file
# Every QUORIN_METHOD(name) of the sources becomes one line, in the order of the sources and of
# the definitions within each; the file is written only when its text changes.
set(names "")
foreach(source IN LISTS SOURCES)
    if(NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
        continue()
    endif()
    file(STRINGS ${source} lines REGEX "QUORIN_METHOD\\(")
    foreach(line IN LISTS lines)
        # Only definitions at the start of a line: a mention in a comment does not count.
        if(line MATCHES "^[ \t]*QUORIN_METHOD\\([ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\)")
            list(FIND names ${CMAKE_MATCH_1} known)
            if(known EQUAL -1)
                list(APPEND names ${CMAKE_MATCH_1})
            endif()
        endif()
    endforeach()
endforeach()
list(LENGTH names count)
if(count EQUAL 0)
    message(FATAL_ERROR "${OUTPUT}: no QUORIN_METHOD in ${SOURCES}; a plug-in with no methods "
                        "gives an empty METHODS list or a method list of its own")
endif()
if(count GREATER CAPACITY)
    message(FATAL_ERROR "${OUTPUT}: ${count} QUORIN_METHOD definitions, but the player calls at "
                        "most ${CAPACITY} of a plug-in")
endif()
list(JOIN names "\n" text)
# The player skips the first two lines of a method list.
set(text "${DESCRIPTION}\nmethods follow, one a line\n${text}\n")
set(old "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
    file(WRITE ${OUTPUT} "${text}")
endif()
