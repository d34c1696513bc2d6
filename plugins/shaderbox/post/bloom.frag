// Bloom: what is brighter than `threshold` in channel 0, blurred over `radius` pixels and added
// back `strength` times.
uniform float threshold = 0.6;
uniform float strength = 1.2;
uniform float radius = 12.0;

vec3 Bright(vec2 uv) {
    vec3 c = texture(iChannel0, uv).rgb;
    return max(c - threshold, 0.0) / max(1.0 - threshold, 0.001);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec2 texel = radius / 3.0 / iResolution.xy;
    vec3 glow = vec3(0.0);
    float total = 0.0;
    for (int y = -3; y <= 3; ++y) {
        for (int x = -3; x <= 3; ++x) {
            float weight = exp(-float(x * x + y * y) / 6.0);
            glow += weight * Bright(uv + vec2(x, y) * texel);
            total += weight;
        }
    }
    vec4 base = texture(iChannel0, uv);
    fragColor = vec4(base.rgb + strength * glow / total, base.a);
}
