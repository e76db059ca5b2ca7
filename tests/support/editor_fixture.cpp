// The picture decoder of editor_fixture.h: stb_image, as the kit decodes its
// pictures, built once into each test program that reads picture files.
#include "editor_fixture.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace testing_support {

// Decodes a picture file into rows of RGB pixels, top row first, and reports a file it cannot
// decode as a test failure with an empty picture.
Picture readPicture(const std::string& path) {
    Picture pic;
    int w = 0, h = 0, n = 0;
    // The final 3 asks for three channels whatever the file holds; n only receives the file's own
    // count.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 3);
    EXPECT_NE(data, nullptr) << "cannot decode " << path;
    // EXPECT_NE does not end the function, so this return keeps the null data from being read.
    if (!data) return pic;
    pic.width = w;
    pic.height = h;
    pic.pixels.resize(static_cast<size_t>(w) * h);
    // Pixel i takes bytes 3i to 3i + 2, so pixel 21 takes 63 to 65.
    for (size_t i = 0; i < pic.pixels.size(); ++i) pic.pixels[i] = {data[i * 3], data[i * 3 + 1], data[i * 3 + 2]};
    stbi_image_free(data);
    return pic;
}

}  // namespace testing_support
