// Feedback: the picture so far (channel 0) over the last finished frame (channel 1), which is
// drawn a little larger and turned, and fades by `trail` each frame: bright things leave echoes
// that stream outwards.
uniform float trail;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec3 now = texture(iChannel0, uv).rgb;
    vec2 d = uv - 0.5;
    float a = 0.004;
    vec2 back = mat2(cos(a), -sin(a), sin(a), cos(a)) * d * 0.985 + 0.5;
    vec3 before = texture(iChannel1, back).rgb;
    fragColor = vec4(max(now, before * trail), 1.0);
}
