// The audio channel: the spectrum in row 0, the waveform in row 1 (Shadertoy's layout).
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    float level = texture(iChannel0, vec2(uv.x, 0.25)).r;
    float wave = texture(iChannel0, vec2(uv.x, 0.75)).r;
    vec3 colour = uv.y < level ? mix(vec3(0.1, 0.8, 0.3), vec3(1.0, 0.2, 0.1), uv.y) : vec3(0.05);
    colour += vec3(0.3, 0.6, 1.0) * smoothstep(0.012, 0.0, abs(uv.y - wave));
    fragColor = vec4(colour, 1.0);
}
