// Behind the models: a sunset horizon over a grid floor that runs towards the viewer, a sun
// striped by the horizon's haze, and bars of the spectrum along the skyline.
// Tracks: flash, hue. Channel 0: the audio.
uniform float flash;
uniform float hue;

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    float horizon = -0.05;
    vec3 skyLow = vec3(0.9, 0.25, 0.45);
    vec3 skyHigh = vec3(0.08, 0.02, 0.2);
    vec3 colour = mix(skyLow, skyHigh, smoothstep(horizon, 0.6, uv.y));
    // The sun, cut into stripes that widen towards the horizon.
    vec2 sunAt = uv - vec2(0.0, 0.16);
    float sun = smoothstep(0.33, 0.325, length(sunAt));
    float stripes = step(0.0, sin((uv.y - 0.1) * 90.0 - iTime * 2.0) + 1.4 * (uv.y - 0.0) * 8.0 - 0.4);
    vec3 sunColour = mix(vec3(1.0, 0.2, 0.5), vec3(1.0, 0.9, 0.3), smoothstep(-0.1, 0.45, uv.y));
    colour = mix(colour, sunColour, sun * stripes);
    // The spectrum as a skyline: 48 bars standing on the horizon.
    float x = fragCoord.x / iResolution.x;
    float bar = floor(x * 48.0) / 48.0;
    float level = texture(iChannel0, vec2(0.02 + bar * 0.5, 0.25)).x;
    float inBar = step(fract(x * 48.0), 0.8);
    if (uv.y > horizon && uv.y < horizon + 0.02 + level * 0.3) {
        colour = mix(colour, vec3(0.2, 0.9, 1.0), 0.8 * inBar);
    }
    // The floor: a grid in perspective scrolling with time.
    if (uv.y < horizon) {
        float depth = 0.25 / (horizon - uv.y);
        vec2 grid = vec2(uv.x * depth, depth + iTime * 4.0);
        vec2 line = abs(fract(grid) - 0.5) / fwidth(grid);
        float g = 1.0 - min(min(line.x, line.y), 1.0);
        vec3 floorColour = mix(vec3(0.05, 0.0, 0.1), vec3(0.1, 0.0, 0.15), uv.y + 0.5);
        vec3 lineColour = 0.5 + 0.5 * cos(6.28318 * (hue + vec3(0.8, 0.9, 0.0)));
        colour = floorColour + lineColour * g * exp(-depth * 0.08) * 1.4;
        colour += skyLow * 0.35 * exp(-(horizon - uv.y) * 18.0);
    }
    colour += flash * 0.25;
    fragColor = vec4(colour, 1.0);
}
