// A bright dot going round: what the trail follows.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    vec2 at = 0.3 * vec2(cos(iTime * 2.0), sin(iTime * 3.0));
    float d = smoothstep(0.05, 0.03, length(uv - at));
    fragColor = vec4(d * vec3(1.0, 0.8, 0.3), d);
}
