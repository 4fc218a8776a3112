// Draws the sample pair, 1.jpg and 2.jpg: one small scene, a lit ball on a chequered
// floor under a sky, seen twice; the second time the ball has rolled closer, the eye
// is lower and a little to the side, and the light comes from the other side. The two
// are related but not the same, and the program rates them in between.
//
//   cmake --build build --target make_samples && (cd samples && ../build/samples/make_samples)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int side = 256;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec normalised(Vec a) { return a * (1.0 / std::sqrt(dot(a, a))); }

struct View {
    double cameraX; // sideways position of the eye
    double cameraY; // its height above the floor
    Vec ball;       // centre of the ball
    Vec light;      // direction towards the light
};

struct Colour {
    double r, g, b;
};

constexpr double ballRadius = 1.0;

// Distance along the ray to the ball, or a negative value when it misses.
double hitBall(Vec origin, Vec ray, Vec ball)
{
    const Vec o = origin - ball;
    const double b = dot(o, ray);
    const double c = dot(o, o) - ballRadius * ballRadius;
    const double discriminant = b * b - c;
    if (discriminant < 0) return -1;
    return -b - std::sqrt(discriminant);
}

bool inBallShadow(Vec point, const View& view)
{
    return hitBall(point + view.light * 1e-6, view.light, view.ball) > 0;
}

Colour trace(Vec origin, Vec ray, const View& view)
{
    const double t = hitBall(origin, ray, view.ball);
    if (t > 0) {
        const Vec p = origin + ray * t;
        const Vec n = normalised(p - view.ball);
        const double diffuse = std::fmax(0.0, dot(n, view.light));
        const Vec half = normalised(view.light - ray);
        const double shine = std::pow(std::fmax(0.0, dot(n, half)), 40.0);
        const double k = 0.15 + 0.8 * diffuse;
        return {200 * k + 255 * shine, 60 * k + 255 * shine, 40 * k + 255 * shine};
    }
    if (ray.y < 0) {
        const double d = -origin.y / ray.y;
        const Vec p = origin + ray * d;
        const bool dark = (static_cast<int>(std::floor(p.x)) + static_cast<int>(std::floor(p.z))) & 1;
        double k = inBallShadow(p, view) ? 0.35 : 1.0;
        k *= 1.0 / (1.0 + 0.02 * d); // the floor fades into the distance
        const double base = dark ? 70 : 220;
        return {base * k, base * k, (base * 0.9 + 20) * k};
    }
    const double h = ray.y;
    return {120 + 60 * (1 - h), 160 + 60 * (1 - h), 255};
}

std::vector<unsigned char> render(const View& view)
{
    std::vector<unsigned char> rgb(side * side * 3);
    const Vec eye{view.cameraX, view.cameraY, 0.0};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const Vec ray = normalised({(x + 0.5) / side - 0.5, 0.5 - (y + 0.5) / side - 0.1, 1.0});
            const Colour c = trace(eye, ray, view);
            unsigned char* out = &rgb[(y * side + x) * 3];
            out[0] = static_cast<unsigned char>(std::fmin(255.0, c.r));
            out[1] = static_cast<unsigned char>(std::fmin(255.0, c.g));
            out[2] = static_cast<unsigned char>(std::fmin(255.0, c.b));
        }
    }
    return rgb;
}

bool writeJpeg(const char* path, const std::vector<unsigned char>& rgb)
{
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = side;
    cinfo.image_height = side;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&rgb[cinfo.next_scanline * side * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

} // namespace

int main()
{
    const View first{0.0, 1.6, {0.0, 1.0, 6.0}, normalised({-1.0, 1.5, -0.6})};
    const View second{0.6, 1.3, {0.8, 1.0, 4.5}, normalised({1.0, 1.2, -0.4})};
    if (!writeJpeg("1.jpg", render(first)) || !writeJpeg("2.jpg", render(second))) {
        std::perror("make_samples");
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
