#version 130
// Plain GLSL: the uniforms it declares that the plug-in knows (iTime, iResolution) are fed.
uniform float iTime;
uniform vec3 iResolution;

void main() {
    vec2 uv = (gl_FragCoord.xy - 0.5 * iResolution.xy) / iResolution.y;
    float ring = 0.5 + 0.5 * sin(length(uv) * 40.0 - iTime * 4.0);
    gl_FragColor = vec4(ring * vec3(1.0, 0.7, 0.3), 1.0);
}
