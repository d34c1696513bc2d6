// Shadertoy's form: mainImage, iResolution, iTime.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    float v = sin(uv.x * 9.0 + iTime) + sin(uv.y * 7.0 - iTime * 1.3) +
              sin(length(uv) * 14.0 - iTime * 2.0);
    fragColor = vec4(0.5 + 0.5 * cos(v + vec3(0.0, 2.1, 4.2)), 1.0);
}
