// Intro and outro: flying down a tunnel of glowing rings. Raymarched: each step moves the ray by
// the distance to the nearest ring, and what the ray passes close to adds to its glow.
// Tracks: flash (a white lift on the beats), speed (how fast the camera flies), hue (0..1).
uniform float flash;
uniform float speed;
uniform float hue;

// Two neighbouring hues around `t`, so the tunnel keeps one colour scheme at a time.
vec3 palette(float t) {
    return 0.55 + 0.45 * cos(6.28318 * (vec3(0.0, 0.1, 0.2) + t));
}

vec2 sway(float z) {
    return vec2(sin(z * 0.15), cos(z * 0.11)) * 1.5;
}

// Distance to the rings: a torus every 2 units along z, around the swaying axis, and the
// tunnel's wall further out.
float scene(vec3 p, out float id) {
    p.xy -= sway(p.z);
    id = floor(p.z / 2.0);
    vec3 q = p;
    q.z = mod(q.z, 2.0) - 1.0;
    float ring = length(vec2(length(q.xy) - 2.6, q.z)) - 0.18;
    return ring;
}

vec3 normalAt(vec3 p) {
    float id;
    vec2 e = vec2(0.003, 0.0);
    return normalize(vec3(scene(p + e.xyy, id) - scene(p - e.xyy, id),
                          scene(p + e.yxy, id) - scene(p - e.yxy, id),
                          scene(p + e.yyx, id) - scene(p - e.yyx, id)));
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    float z = iTime * (3.0 + 5.0 * speed);
    vec3 ro = vec3(sway(z), z);
    vec3 target = vec3(sway(z + 3.0), z + 3.0);
    vec3 fw = normalize(target - ro);
    vec3 rt = normalize(cross(vec3(sin(iTime * 0.2) * 0.3, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    vec3 rd = normalize(fw + 0.9 * (uv.x * rt + uv.y * up));

    float bass = texture(iChannel0, vec2(0.03, 0.25)).x;
    float t = 0.0;
    vec3 glow = vec3(0.0);
    float id = 0.0;
    bool hit = false;
    for (int i = 0; i < 72; i++) {
        vec3 p = ro + rd * t;
        float d = scene(p, id);
        glow += palette(hue + 0.04 * sin(id * 0.7)) * 0.02 / (0.03 + d * d) * exp(-0.05 * t);
        if (d < 0.002) {
            hit = true;
            break;
        }
        if (t > 45.0) {
            break;
        }
        t += d * 0.9;
    }
    // Behind everything: a violet haze brightest down the tunnel.
    vec3 colour = mix(vec3(0.02, 0.0, 0.05), vec3(0.25, 0.05, 0.35), pow(max(dot(rd, fw), 0.0), 8.0));
    if (hit) {
        vec3 p = ro + rd * t;
        vec3 n = normalAt(p);
        float fresnel = pow(1.0 - max(dot(-rd, n), 0.0), 3.0);
        vec3 base = palette(hue + 0.04 * sin(id * 0.7));
        colour = base * (0.25 + 0.75 * max(dot(n, -rd), 0.0)) + fresnel * vec3(1.0);
        colour *= exp(-0.045 * t);
    }
    colour += glow * (0.03 + 0.05 * bass);
    colour += flash * vec3(0.8, 0.85, 1.0) * 0.4;
    fragColor = vec4(colour, 1.0);
}
