# cmake -D BUILD=... -D PREFIX=... -P install_prefix.cmake
# Installs the build folder BUILD into PREFIX afresh: whatever an earlier run left there goes
# first, so the tests see exactly what this build installs.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD} --prefix ${PREFIX} failed (${result})")
endif()
