// Gaussian blur of channel 0 (the frame unless set otherwise). `radius`: pixels.
uniform float radius = 4.0;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 texel = radius / 2.0 / iResolution.xy;
    vec2 uv = fragCoord / iResolution.xy;
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            float weight = exp(-float(x * x + y * y) / 4.0);
            sum += weight * texture(iChannel0, uv + vec2(x, y) * texel);
            total += weight;
        }
    }
    fragColor = sum / total;
}
