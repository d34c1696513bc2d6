# The program and its platform layer.

# GL drawing of the loading screen and its bitmap font: no SDL, no window.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
add_library(quorin_shell_gl STATIC loading_screen.cpp loading_screen.h text_font.cpp text_font.h)
target_include_directories(quorin_shell_gl PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quorin_shell_gl PUBLIC OpenGL::GL
                                      PRIVATE quorin_message PkgConfig::FREETYPE
                                              PkgConfig::FONTCONFIG)
# The file fontconfig picks here for the loading screen's font, asked as text_font.cpp asks. The
# player opens it directly while it is there and skips fontconfig's start-up, which reads all of
# its configuration and font cache; without it, or when the file has gone, fontconfig decides.
find_program(QUORIN_FC_MATCH fc-match)
if(QUORIN_FC_MATCH)
    execute_process(COMMAND ${QUORIN_FC_MATCH} -f "%{file}|%{index}" "Arial:bold:roman:pixelsize=12"
                    OUTPUT_VARIABLE font_match RESULT_VARIABLE font_status ERROR_QUIET)
    if(font_status EQUAL 0 AND font_match MATCHES "^(/[^|]+)\\|([0-9]+)$")
        target_compile_definitions(quorin_shell_gl PRIVATE
            QUORIN_ARIAL_BOLD_FILE="${CMAKE_MATCH_1}" QUORIN_ARIAL_BOLD_INDEX=${CMAKE_MATCH_2})
    endif()
endif()

# The window, event and frame loop on SDL2, driving the core.
add_library(quorin_shell STATIC window.cpp window.h)
target_include_directories(quorin_shell PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quorin_shell PUBLIC quorin_core quorin_shell_gl PkgConfig::SDL2 OpenGL::GL
                                          ${OPENGL_glu_LIBRARY}
                                   PRIVATE quorin_message)

# Command-line options: plain text in, settings out.
add_library(quorin_shell_options STATIC options.cpp options.h)
target_include_directories(quorin_shell_options PUBLIC ${CMAKE_SOURCE_DIR})

# Capture of frames (libpng) and of the video (ffmpeg, when installed, at run time).
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
add_library(quorin_shell_capture STATIC capture.cpp capture.h)
target_include_directories(quorin_shell_capture PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quorin_shell_capture PUBLIC OpenGL::GL
                                           PRIVATE PkgConfig::PNG PkgConfig::SDL2_MIXER
                                                   PkgConfig::SDL2)

add_executable(QuorinPlayerSmall main.cpp)
target_link_libraries(QuorinPlayerSmall PRIVATE quorin_shell quorin_shell_options
                                                quorin_shell_capture)
