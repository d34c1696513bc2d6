// The break: liquid metal blobs that merge and part, raymarched, their size following the
// soundtrack's spectrum (channel 0: the audio). A smooth minimum joins the spheres' distances,
// so they flow into each other instead of meeting at a crease.
// Tracks: flash, hue.
uniform float flash;
uniform float hue;

float smin(float a, float b, float k) {
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

float band(float x) {
    return texture(iChannel0, vec2(x, 0.25)).x;
}

float scene(vec3 p) {
    float d = 1e9;
    for (int i = 0; i < 6; i++) {
        float f = float(i);
        vec3 c = vec3(sin(iTime * 0.7 + f * 1.7), cos(iTime * 0.53 + f * 2.3), sin(iTime * 0.41 + f)) *
                 vec3(1.6, 1.0, 1.2);
        float r = 0.45 + 0.35 * band(0.04 + f * 0.08);
        d = smin(d, length(p - c) - r, 0.6);
    }
    return d;
}

vec3 normalAt(vec3 p) {
    vec2 e = vec2(0.002, 0.0);
    return normalize(vec3(scene(p + e.xyy) - scene(p - e.xyy), scene(p + e.yxy) - scene(p - e.yxy),
                          scene(p + e.yyx) - scene(p - e.yyx)));
}

vec3 sky(vec3 d) {
    vec3 top = 0.5 + 0.5 * cos(6.28318 * (hue + vec3(0.0, 0.1, 0.25)));
    return mix(vec3(0.05, 0.02, 0.1), top, smoothstep(-0.6, 1.0, d.y)) +
           vec3(1.0, 0.8, 0.6) * pow(max(dot(d, normalize(vec3(0.6, 0.5, -0.6))), 0.0), 40.0);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    float a = iTime * 0.25;
    vec3 ro = vec3(5.5 * sin(a), 0.8, 5.5 * cos(a));
    vec3 fw = normalize(-ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 rd = normalize(fw + uv.x * rt + uv.y * cross(fw, rt));
    float t = 0.0;
    bool hit = false;
    for (int i = 0; i < 64; i++) {
        float d = scene(ro + rd * t);
        if (d < 0.002) {
            hit = true;
            break;
        }
        if (t > 20.0) {
            break;
        }
        t += d;
    }
    vec3 colour = sky(rd) * 0.7;
    if (hit) {
        vec3 p = ro + rd * t;
        vec3 n = normalAt(p);
        vec3 r = reflect(rd, n);
        float fresnel = 0.2 + 0.8 * pow(1.0 - max(dot(-rd, n), 0.0), 4.0);
        // Iridescent chrome: the reflected sky, tinted by a hue that turns with the angle.
        vec3 tint = 0.5 + 0.5 * cos(6.28318 * (hue + 0.6 * dot(n, -rd) + vec3(0.0, 0.33, 0.67)));
        float diffuse = max(dot(n, normalize(vec3(0.6, 0.5, -0.6))), 0.0);
        colour = tint * (0.25 + 0.6 * diffuse) + sky(r) * fresnel * 1.3;
    }
    colour += flash * 0.3;
    fragColor = vec4(colour, 1.0);
}
