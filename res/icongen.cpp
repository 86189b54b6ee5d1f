// Draws the program's icon, a filing cabinet with a padlock on its top drawer,
// and writes it as a .ico file with 16, 32 and 48 pixel images (32-bit
// colour with alpha). Built and run on the build machine.
//   icongen OUTPUT.ico
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

struct Colour {
    double r, g, b, a;
};

const Colour Clear = {0, 0, 0, 0};
const Colour Frame = {38, 52, 74, 255};
const Colour Body = {86, 110, 148, 255};
const Colour Drawer = {128, 152, 190, 255};
const Colour Handle = {36, 44, 60, 255};
const Colour Gold = {232, 184, 48, 255};
const Colour GoldDark = {150, 106, 20, 255};

bool InRect(double x, double y, double left, double top, double right, double bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

// The picture in unit coordinates, y downwards; the last shape hit wins.
Colour Sample(double x, double y) {
    Colour c = Clear;
    if (InRect(x, y, 0.14, 0.06, 0.86, 0.96)) c = Frame;
    if (InRect(x, y, 0.19, 0.11, 0.81, 0.91)) c = Body;
    if (InRect(x, y, 0.24, 0.16, 0.76, 0.50)) c = Drawer;
    if (InRect(x, y, 0.24, 0.56, 0.76, 0.86)) c = Drawer;
    if (InRect(x, y, 0.40, 0.68, 0.60, 0.74)) c = Handle;
    // Padlock on the top drawer: a shackle ring above a body with a keyhole.
    double dx = x - 0.50, dy = y - 0.30;
    double ring = sqrt(dx * dx + dy * dy);
    if (y < 0.31 && ring > 0.075 && ring < 0.125) c = GoldDark;
    if (InRect(x, y, 0.36, 0.29, 0.64, 0.47)) c = Gold;
    double kx = x - 0.50, ky = y - 0.355;
    if (sqrt(kx * kx + ky * ky) < 0.03 || InRect(x, y, 0.485, 0.355, 0.515, 0.43)) c = GoldDark;
    return c;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One icon image: BITMAPINFOHEADER, bottom-up BGRA pixels, AND mask.
std::vector<uint8_t> DrawImage(int size) {
    std::vector<uint8_t> out;
    const int maskStride = ((size + 31) / 32) * 4;
    Put32(out, 40);
    Put32(out, (uint32_t)size);
    Put32(out, (uint32_t)size * 2);  // colour and mask together
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, (uint32_t)(size * size * 4 + maskStride * size));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    std::vector<uint8_t> mask((size_t)maskStride * size, 0);
    const int grid = 4;  // 4 x 4 samples a pixel
    for (int row = size - 1; row >= 0; --row) {
        for (int col = 0; col < size; ++col) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < grid; ++sy)
                for (int sx = 0; sx < grid; ++sx) {
                    Colour c = Sample((col + (sx + 0.5) / grid) / size, (row + (sy + 0.5) / grid) / size);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            uint8_t alpha = (uint8_t)lround(a / (grid * grid));
            if (a > 0) {
                r /= a;
                g /= a;
                b /= a;
            }
            out.push_back((uint8_t)lround(b));
            out.push_back((uint8_t)lround(g));
            out.push_back((uint8_t)lround(r));
            out.push_back(alpha);
            int maskRow = size - 1 - row;  // the mask is bottom-up as well
            if (alpha == 0) mask[(size_t)maskRow * maskStride + col / 8] |= (uint8_t)(0x80 >> (col % 8));
        }
    }
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: icongen OUTPUT.ico\n");
        return 2;
    }
    const int sizes[] = {16, 32, 48};
    const int count = sizeof sizes / sizeof sizes[0];
    std::vector<std::vector<uint8_t>> images;
    for (int size : sizes) images.push_back(DrawImage(size));

    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);  // icon
    Put16(file, (uint32_t)count);
    uint32_t offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        file.push_back((uint8_t)sizes[i]);
        file.push_back((uint8_t)sizes[i]);
        file.push_back(0);  // no palette
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, (uint32_t)images[i].size());
        Put32(file, offset);
        offset += (uint32_t)images[i].size();
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

    FILE* f = fopen(argv[1], "wb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "icongen: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
