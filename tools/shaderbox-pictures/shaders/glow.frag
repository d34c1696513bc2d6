// A soft white glow in the middle with alpha falling off: for the blend modes.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    float a = smoothstep(0.45, 0.0, length(uv));
    fragColor = vec4(vec3(0.9, 0.5, 1.0) * a, a);
}
