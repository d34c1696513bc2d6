# Texture loading. meshvault_decode reads and decodes pictures (no GL, no SDL headers: the 3DS
# reader's tests, fuzzers and benchmarks use it on its own); meshvault_textures adds the upload.
find_package(JPEG REQUIRED)
pkg_check_modules(MESHVAULT_PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)

add_library(meshvault_decode STATIC
    ${CMAKE_CURRENT_LIST_DIR}/texture_decode.h
    ${CMAKE_CURRENT_LIST_DIR}/bmp_decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tga_decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/png_decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_loader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/texture_resources.cpp)
target_include_directories(meshvault_decode PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(meshvault_decode PUBLIC quorin_message quorin_paths quorin_file_read
                                       PRIVATE JPEG::JPEG PkgConfig::MESHVAULT_PNG)

add_library(meshvault_textures STATIC
    ${CMAKE_CURRENT_LIST_DIR}/textures.h
    ${CMAKE_CURRENT_LIST_DIR}/textures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/texture_library.h
    ${CMAKE_CURRENT_LIST_DIR}/texture_library.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report.h)
target_link_libraries(meshvault_textures PUBLIC meshvault_decode quorin_plugin_sdk OpenGL::GL
                                         ${OPENGL_glu_LIBRARY} ${CMAKE_DL_LIBS})
