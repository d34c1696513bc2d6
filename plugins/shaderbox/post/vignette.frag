// Vignette: channel 0 darkened towards the corners. `strength` 0 leaves it; `softness` widens
// the fall-off.
uniform float strength = 0.8;
uniform float softness = 0.45;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec4 base = texture(iChannel0, uv);
    vec2 d = (uv - 0.5) * vec2(iResolution.x / iResolution.y, 1.0);
    float fall = smoothstep(0.8, 0.8 - softness, length(d));
    fragColor = vec4(base.rgb * mix(1.0 - strength, 1.0, fall), base.a);
}
