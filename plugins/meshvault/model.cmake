# Model data and the 3DS reader: plain data, no GL and no SDL headers. Textures are made through
# hooks (unit3ds.h) that the plug-in points at its GL loader.
add_library(meshvault_model STATIC
    ${CMAKE_CURRENT_LIST_DIR}/vectors.h
    ${CMAKE_CURRENT_LIST_DIR}/unit3ds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit3ds.h
    ${CMAKE_CURRENT_LIST_DIR}/unit3ds_chunk.h
    ${CMAKE_CURRENT_LIST_DIR}/unit3ds_keyframer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit3ds_keyframer.h
    ${CMAKE_CURRENT_LIST_DIR}/unit3ds_reader.cpp)
target_include_directories(meshvault_model PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(meshvault_model PUBLIC quorin_message quorin_paths quorin_file_read)
# Normals round every step to single precision (vectors.h); a fused multiply-add, on machines that
# have one, would skip a rounding. Public: the inline vector helpers compile where they are used.
target_compile_options(meshvault_model PUBLIC -ffp-contract=off)
