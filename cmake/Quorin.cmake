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
    # A demo written as demo.toml gets its demo.dmo written from it too: the staged folder holds
    # both forms, the player plays demo.dmo, and the tests compare the two.
    if(EXISTS ${src}/demo.toml)
        add_custom_command(OUTPUT ${dst}/demo.dmo
            COMMAND QuorinPlayerSmall --convert ${src}/demo.toml ${dst}/demo.dmo --force
            DEPENDS ${src}/demo.toml QuorinPlayerSmall)
        list(APPEND outputs ${dst}/demo.dmo)
    endif()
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

# The sanitizer build's run-time options (tests/sanitizer_options.env says why each is there), as
# ENVIRONMENT_MODIFICATION entries for tests; empty in other builds. Ours come first and options
# from the caller's environment follow, so one run can still add, say, verbosity=1.
set(QUORIN_TEST_ENVIRONMENT)
if(QUORIN_SANITIZE)
    set(options_file ${CMAKE_SOURCE_DIR}/tests/sanitizer_options.env)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${options_file})
    file(STRINGS ${options_file} lines REGEX "^[A-Z_]+=")
    foreach(line ${lines})
        string(REPLACE "@SOURCE_DIR@" "${CMAKE_SOURCE_DIR}" line "${line}")
        string(REGEX REPLACE "^([A-Z_]+)=(.*)$" "\\1=string_prepend:\\2:" entry "${line}")
        list(APPEND QUORIN_TEST_ENVIRONMENT "${entry}")
    endforeach()
endif()

# quorin_test_environment(TEST...)
# Gives tests made with add_test the sanitizer build's run-time options.
function(quorin_test_environment)
    if(QUORIN_TEST_ENVIRONMENT)
        set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION "${QUORIN_TEST_ENVIRONMENT}")
    endif()
endfunction()

# quorin_add_gtest(NAME SOURCES... [LIBS libs...] [PROPERTIES name value...])
# A GoogleTest program whose tests are registered with CTest one by one, each with the CTest
# PROPERTIES given. The test support library points SDL at its offscreen video and dummy audio
# drivers and sends message boxes to stderr, unless the environment already says otherwise.
# In the sanitizer build every test gets the run-time options above.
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
        TEST_LIST ${name}_TESTS
        ${properties})
    if(QUORIN_TEST_ENVIRONMENT)
        # gtest_discover_tests splits a list-valued property into separate arguments, so the
        # environment goes in through a script CTest reads after the discovered tests.
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
        file(WRITE ${script}
             "if(${name}_TESTS)\n"
             "    set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION\n"
             "                         [==[${QUORIN_TEST_ENVIRONMENT}]==])\n"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    endif()
endfunction()
