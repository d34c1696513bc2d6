# quorin_add_plugin(NAME SOURCES file... [METHODS name...] [DESCRIPTION text] [LIBS lib...])
#
# Builds the Quorin effect plug-in NAME from C or C++ sources and writes NAME.so with its method
# list NAME.inf beside it, in QUORIN_PLUGIN_OUTPUT_DIRECTORY when that is set, else in the
# current build folder.
#   METHODS  the methods a demo may call, in order (at most 21, each a C function name): they
#            become NAME.inf. Without METHODS, a hand-written NAME.inf beside the calling
#            CMakeLists.txt is copied; without one either, NAME.inf is written at build time
#            from the sources' QUORIN_METHOD(name) definitions, so each method's name is
#            written once, where it is defined.
#   DESCRIPTION  the first line of a written method list (default "NAME: method list").
#   LIBS     linked privately, as target_link_libraries(NAME PRIVATE ...) would.
# NAME is an ordinary target afterwards (target_link_libraries, target_compile_options, ...).
# Only what QUORIN_EXPORT marks is exported: every other symbol is hidden. The library links with
# --no-undefined, so a library the plug-in forgot to link is a build error, not a demo that
# silently lacks the plug-in.
#
# This file is used by the Quorin build itself and installed with the Quorin CMake package.
include_guard(GLOBAL)

# What the player's method table holds (player/core/plugin.h).
set(QUORIN_METHOD_CAPACITY 21)
# Writes a method list from QUORIN_METHOD definitions; installed beside this file.
set(_quorin_method_list_script ${CMAKE_CURRENT_LIST_DIR}/QuorinMethodList.cmake)

function(quorin_add_plugin name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DESCRIPTION" "SOURCES;METHODS;LIBS")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "quorin_add_plugin(${name}): unexpected '${ARG_UNPARSED_ARGUMENTS}'"
                            " (it takes SOURCES, METHODS, DESCRIPTION and LIBS)")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "quorin_add_plugin(${name}): no SOURCES given")
    endif()
    if(DEFINED QUORIN_PLUGIN_OUTPUT_DIRECTORY)
        set(dir ${QUORIN_PLUGIN_OUTPUT_DIRECTORY})
    else()
        set(dir ${CMAKE_CURRENT_BINARY_DIR})
    endif()

    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        SUFFIX ".so"
        # A generator expression keeps multi-configuration generators from adding a folder per
        # configuration: the library stays beside its method list.
        LIBRARY_OUTPUT_DIRECTORY "$<1:${dir}>"
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${name} PRIVATE Quorin::plugin ${ARG_LIBS})
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
    # GCC makes some statics of templates and inline functions unique global symbols, and a
    # library holding one is never unloaded: its state would outlive its last instance, and a
    # fresh load would not be fresh. Ordinary weak symbols instead.
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-gnu-unique>)

    set(list_file ${dir}/${name}.inf)
    if(NOT ARG_DESCRIPTION)
        set(ARG_DESCRIPTION "${name}: method list")
    endif()
    set(hand_written ${CMAKE_CURRENT_SOURCE_DIR}/${name}.inf)
    if(ARG_METHODS)
        list(LENGTH ARG_METHODS count)
        if(count GREATER QUORIN_METHOD_CAPACITY)
            message(FATAL_ERROR "quorin_add_plugin(${name}): ${count} METHODS, but the player "
                                "calls at most ${QUORIN_METHOD_CAPACITY} of a plug-in")
        endif()
        foreach(method IN LISTS ARG_METHODS)
            if(NOT method MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
                message(FATAL_ERROR "quorin_add_plugin(${name}): method '${method}' is not a C "
                                    "function name (letters, digits and _)")
            endif()
        endforeach()
        list(JOIN ARG_METHODS "\n" names)
        # The player skips the first two lines of a method list.
        file(CONFIGURE OUTPUT ${list_file}
             CONTENT "${ARG_DESCRIPTION}\nmethods follow, one a line\n${names}\n")
    elseif(EXISTS ${hand_written})
        configure_file(${hand_written} ${list_file} COPYONLY)
    else()
        set(sources "")
        foreach(source IN LISTS ARG_SOURCES)
            get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            list(APPEND sources ${source})
        endforeach()
        add_custom_command(OUTPUT ${list_file}
            COMMAND ${CMAKE_COMMAND} -DOUTPUT=${list_file} "-DDESCRIPTION=${ARG_DESCRIPTION}"
                    "-DSOURCES=${sources}" -DCAPACITY=${QUORIN_METHOD_CAPACITY}
                    -P ${_quorin_method_list_script}
            DEPENDS ${sources} ${_quorin_method_list_script}
            COMMENT "Writing the method list ${name}.inf from its QUORIN_METHOD definitions"
            VERBATIM)
        add_custom_target(${name}_method_list DEPENDS ${list_file})
        add_dependencies(${name} ${name}_method_list)
    endif()
endfunction()
