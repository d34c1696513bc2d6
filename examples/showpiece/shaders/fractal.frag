// The climax: flying down the central hole of an endless Menger sponge. Each iteration folds
// space by symmetry, scales it by three and moves it, so the distance to one box becomes the
// distance to the whole sponge; twist turns the folds and bends the sponge into new shapes.
// Tracks: flash, hue, twist. The trap (the smallest radius the folds came to) colours it.
uniform float flash;
uniform float hue;
uniform float twist;

mat2 rot(float a) {
    float c = cos(a), s = sin(a);
    return mat2(c, -s, s, c);
}

float trap;

float scene(vec3 p) {
    p = mod(p + 1.0, 2.0) - 1.0;
    float scale = 1.0;
    trap = 1e9;
    for (int i = 0; i < 5; i++) {
        p = abs(p);
        if (p.x < p.y) p.xy = p.yx;
        if (p.x < p.z) p.xz = p.zx;
        if (p.y < p.z) p.yz = p.zy;
        p.xy *= rot(twist * 0.35);
        p = p * 3.0 - vec3(2.0);
        if (p.z < -1.0) p.z += 2.0;
        scale *= 3.0;
        trap = min(trap, dot(p, p));
    }
    vec3 q = abs(p) - vec3(1.0);
    return (length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0)) / scale;
}

vec3 normalAt(vec3 p) {
    vec2 e = vec2(0.0008, 0.0);
    return normalize(vec3(scene(p + e.xyy) - scene(p - e.xyy), scene(p + e.yxy) - scene(p - e.yxy),
                          scene(p + e.yyx) - scene(p - e.yyx)));
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    vec3 ro = vec3(0.0, 0.0, iTime * 0.6);
    vec3 rd = normalize(vec3(uv, 1.2));
    rd.xy *= rot(iTime * 0.15);
    rd.xz *= rot(0.25 * sin(iTime * 0.3));
    float t = 0.0;
    float steps = 0.0;
    bool hit = false;
    for (int i = 0; i < 90; i++) {
        float d = scene(ro + rd * t);
        if (d < 0.0005 * (1.0 + t)) {
            hit = true;
            break;
        }
        if (t > 10.0) {
            break;
        }
        t += d;
        steps += 1.0;
    }
    vec3 fogColour = vec3(0.35, 0.1, 0.45) * (0.6 + 0.4 * cos(6.28318 * hue));
    vec3 colour = fogColour;
    if (hit) {
        float trapped = trap;
        vec3 p = ro + rd * t;
        vec3 n = normalAt(p);
        float ao = pow(1.0 - steps / 90.0, 2.0);
        vec3 light = normalize(vec3(0.4, 0.7, -0.3));
        float diffuse = 0.35 + 0.65 * max(dot(n, light), 0.0);
        vec3 base = 0.55 + 0.45 * cos(6.28318 * (hue + 0.08 * log(1.0 + trapped) + vec3(0.0, 0.12, 0.25)));
        // A light that rides with the camera, so the walls nearest glow.
        float near = exp(-t * 1.5);
        colour = base * diffuse * ao * 1.3 + vec3(1.0, 0.7, 0.4) * near * 0.25;
        colour = mix(colour, fogColour, 1.0 - exp(-0.35 * t));
    }
    colour += flash * vec3(1.0, 0.9, 0.8) * 0.35;
    fragColor = vec4(colour, 1.0);
}
