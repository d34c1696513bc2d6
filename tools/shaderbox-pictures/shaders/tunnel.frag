#version 410 core
// Bonzomatic's form: its own declarations, out_color, and its pictures texChecker and texNoise.
uniform float fGlobalTime;
uniform vec2 v2Resolution;
uniform sampler2D texChecker;
uniform sampler2D texNoise;
layout(location = 0) out vec4 out_color;

void main(void) {
    vec2 uv = (gl_FragCoord.xy - 0.5 * v2Resolution) / v2Resolution.y;
    float r = length(uv);
    vec2 st = vec2(atan(uv.y, uv.x) / 3.14159, 0.3 / r + fGlobalTime * 0.5);
    vec3 checker = texture(texChecker, st).rgb;
    vec3 noise = texture(texNoise, st * 0.5).rgb;
    out_color = vec4(mix(checker, noise, 0.35) * smoothstep(0.0, 0.6, r), 1.0);
}
