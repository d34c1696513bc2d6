// Colour grade of channel 0: exposure (stops), contrast around mid grey, saturation, a tint
// multiplied in, and a gamma.
uniform float exposure = 0.0;
uniform float contrast = 1.1;
uniform float saturation = 1.2;
uniform float tint_r = 1.0;
uniform float tint_g = 0.95;
uniform float tint_b = 0.85;
uniform float gamma = 1.0;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec4 base = texture(iChannel0, fragCoord / iResolution.xy);
    vec3 c = base.rgb * exp2(exposure);
    c = (c - 0.5) * contrast + 0.5;
    float grey = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(grey), c, saturation) * vec3(tint_r, tint_g, tint_b);
    c = pow(max(c, 0.0), vec3(1.0 / gamma));
    fragColor = vec4(c, base.a);
}
