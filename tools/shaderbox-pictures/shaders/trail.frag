// Feedback: channel 0 is this pass's own buffer as the last frame left it, channel 1 the frame.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec2 centre = vec2(0.5);
    vec4 last = texture(iChannel0, centre + (uv - centre) * 0.985);
    vec4 now = texture(iChannel1, uv);
    fragColor = max(now, last * vec4(0.93, 0.95, 0.99, 1.0));
}
