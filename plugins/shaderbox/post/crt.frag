// A CRT screen over channel 0: the picture bent outwards by `curvature`, scan lines every
// `line_pixels` pixels, an RGB mask and dark corners.
uniform float curvature = 0.08;
uniform float line_pixels = 3.0;
uniform float mask = 0.25;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy * 2.0 - 1.0;
    uv *= 1.0 + curvature * dot(uv, uv) * vec2(0.6, 1.0);
    vec2 st = uv * 0.5 + 0.5;
    if (st.x < 0.0 || st.x > 1.0 || st.y < 0.0 || st.y > 1.0) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec3 c = texture(iChannel0, st).rgb;
    float scan = 0.65 + 0.35 * sin(3.14159265 * st.y * iResolution.y / line_pixels * 2.0);
    int column = int(mod(fragCoord.x, 3.0));
    vec3 rgbMask = vec3(1.0 - mask);
    rgbMask[column] = 1.0;
    float corner = smoothstep(1.4, 0.9, length(uv));
    fragColor = vec4(c * scan * rgbMask * corner * 1.25, 1.0);
}
