# Drawing and the model registry, as a library of their own so that tests can drive them
# directly; the plug-in hides them like every other non-exported symbol.
add_library(meshvault_draw STATIC
    ${CMAKE_CURRENT_LIST_DIR}/render.h
    ${CMAKE_CURRENT_LIST_DIR}/render.cpp
    ${CMAKE_CURRENT_LIST_DIR}/handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/handler.h)
target_link_libraries(meshvault_draw PUBLIC meshvault_model quorin_plugin_sdk OpenGL::GL ${CMAKE_DL_LIBS})
set_target_properties(meshvault_draw PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                VISIBILITY_INLINES_HIDDEN ON)

quorin_add_plugin(meshvault
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/meshvault.cpp
    LIBS meshvault_draw meshvault_model meshvault_textures OpenGL::GL ${OPENGL_glu_LIBRARY})
