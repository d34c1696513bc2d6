// Chromatic aberration: channel 0's red and blue pushed apart radially by up to `amount`
// pixels at the edge.
uniform float amount = 6.0;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec2 shift = (uv - 0.5) * 2.0 * amount / iResolution.xy;
    float r = texture(iChannel0, uv + shift).r;
    vec4 g = texture(iChannel0, uv);
    float b = texture(iChannel0, uv - shift).b;
    fragColor = vec4(r, g.g, b, g.a);
}
