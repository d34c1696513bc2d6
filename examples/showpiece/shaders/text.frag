// The title and the credits: a picture of text (red the letters, green and blue two blurs of
// them, as make-showpiece-text sets it) drawn over what is there, with a glow, a shimmer that
// sweeps across, and a slice-shift glitch on the beats. Drawn with `blend add`.
// Tracks: text_in (0 hidden .. 1 shown), glitch (0 .. 1, kicked on beats).
uniform float text_in;
uniform float glitch;

float hash(float n) {
    return fract(sin(n * 12.9898) * 43758.5453);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    // The picture is 2:1; fit it across the width, centred.
    float aspect = iResolution.x / iResolution.y;
    vec2 st = vec2(uv.x, 0.5 + (uv.y - 0.5) * 2.0 / aspect);
    // Horizontal slices jump sideways while the glitch lasts.
    float slice = floor(uv.y * 24.0);
    float jump = (hash(slice + floor(iTime * 20.0)) - 0.5) * 0.08 * glitch;
    jump *= step(0.6, hash(slice * 3.1 + floor(iTime * 13.0)));
    vec3 r = texture(iChannel0, st + vec2(jump + 0.004 * glitch, 0.0)).rgb;
    vec3 g = texture(iChannel0, st + vec2(jump, 0.0)).rgb;
    vec3 b = texture(iChannel0, st + vec2(jump - 0.004 * glitch, 0.0)).rgb;
    // Revealed from the middle out as text_in rises.
    float reveal = smoothstep(text_in * 0.62, text_in * 0.62 - 0.08, abs(uv.x - 0.5));
    float shimmer = pow(0.5 + 0.5 * sin((uv.x - uv.y * 0.3) * 9.0 - iTime * 3.0), 12.0);
    vec3 letters = vec3(r.r, g.r, b.r) * (0.9 + 0.6 * shimmer);
    vec3 halo = (g.g * vec3(0.3, 0.6, 1.0) + g.b * vec3(0.5, 0.2, 0.9)) * 0.7;
    fragColor = vec4((letters + halo) * reveal * text_in, 1.0);
}
