# Writes OUTPUT, a C++ source holding every post/*.frag under its name: the plug-in's own
# post-processing shaders, loaded as "post:NAME". Run with -DINPUTS=a;b -DOUTPUT=file.
set(text "// Made at build time from plugins/shaderbox/post/*.frag.\n#include \"post_library.h\"\n\n")
string(APPEND text "namespace shaderbox {\nconst TLibraryShader kLibraryShaders[] = {\n")
foreach(input IN LISTS INPUTS)
    get_filename_component(name ${input} NAME_WE)
    file(READ ${input} source)
    string(APPEND text "    {\"${name}\", R\"glsl(${source})glsl\"},\n")
endforeach()
string(APPEND text "};\nconst int kLibraryShaderCount = sizeof(kLibraryShaders) / sizeof(kLibraryShaders[0]);\n}\n")
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
