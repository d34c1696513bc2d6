# Helpers shared by the parts of the tree.

# quorin_add_plugin(NAME SOURCES... [METHODS...] [LIBS...]): the function plug-in authors get
# from the installed package; here every plug-in lands in build/plugins/.
set(QUORIN_PLUGIN_OUTPUT_DIRECTORY ${QUORIN_PLUGIN_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/QuorinPlugin.cmake)

# quorin_stage_example(NAME PLUGINS plugin...)
# Copies examples/NAME to build/examples/NAME and puts the built plug-ins into its plugins/
# folder, so the folder is a runnable demo.
function(quorin_stage_example name)
    cmake_parse_arguments(ARG "" "" "PLUGINS" ${ARGN})
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    set(dst ${QUORIN_EXAMPLE_DIR}/${name})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${src} ${src}/*)
    set(outputs)
    foreach(f ${files})
        add_custom_command(OUTPUT ${dst}/${f}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src}/${f} ${dst}/${f}
            DEPENDS ${src}/${f})
        list(APPEND outputs ${dst}/${f})
    endforeach()
    set(commands)
    foreach(p ${ARG_PLUGINS})
        list(APPEND commands
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dst}/plugins
            COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${p}> ${dst}/plugins/
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUORIN_PLUGIN_DIR}/${p}.inf
                    ${dst}/plugins/)
    endforeach()
    add_custom_target(example_${name} ALL ${commands} DEPENDS ${outputs} ${ARG_PLUGINS})
endfunction()

# quorin_add_gtest(NAME SOURCES... [LIBS libs...] [PROPERTIES name value...])
# A GoogleTest program whose tests are registered with CTest one by one, each with the CTest
# PROPERTIES given. The test support library points SDL at its offscreen video and dummy audio
# drivers and sends message boxes to stderr, unless the environment already says otherwise.
function(quorin_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE quorin_test_support ${ARG_LIBS} GTest::gtest_main)
    set(properties)
    if(ARG_PROPERTIES)
        set(properties PROPERTIES ${ARG_PROPERTIES})
    endif()
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        DISCOVERY_TIMEOUT 120
        ${properties})
endfunction()
