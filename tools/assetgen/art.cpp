/*
 * Turns a sprite sheet and text descriptions into design-size pictures. walkFrame builds one image
 * of the player's stride by drawing two legs under the player sprite. renderPicture reads a
 * description line by line, and each line paints one element over what the earlier lines drew;
 * writes that fall off the canvas are dropped by Image::set. The random elements take their seed
 * from their own line, so a description gives the same picture on every run. Every error throws
 * std::runtime_error naming the file and, for a bad line, its number.
 */
#include "tools/assetgen/art.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace assetgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A small fixed random source, the same on every machine.
class Random {
 public:
  // Seed 0 starts from 0x9e3779b9 rather than 0, a state that xorshift would never leave; the
  // product wraps at the width of unsigned.
  explicit Random(unsigned seed) : state_(seed * 2654435761u + 0x9e3779b9u) {}
  // Xorshift steps 13, 17, 5. Every element draws its values in a fixed order, so adding or moving
  // a call changes every picture made from that seed.
  unsigned next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform in [0, 1).
  double unit() { return (next() >> 8) / 16777216.0; }
  // Both ends are included: range(3, 5) truncates unit() * 3 to 0, 1 or 2, giving 3, 4 or 5.
  int range(int low, int high) { return low + static_cast<int>(unit() * (high - low + 1)); }

 private:
  unsigned state_;
};

// t = 0 gives a and t = 1 gives b, always opaque, whatever the alphas. Halves round away from
// zero: 0 and 255 at 0.5 give 128.
Rgba mix(Rgba a, Rgba b, double t) {
  auto lerp = [t](int x, int y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
  return Rgba{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), 255};
}

// One leg from the hip down to its shoe; `dx` moves the foot, `lift` raises it.
void drawLeg(Image& image, const SpriteSheet& sprites, double hipX, int hipY, double dx, int lift, Rgba fill) {
  const Rgba outline = sprites.colour('k');
  // Rows run from hipY to footY - 1, and the shoe starts at footY. With hipY 31 and no lift that
  // is rows 31 to 36, and t goes from 1/6 up to 1, so the last row sits at the full offset dx.
  const int footY = 37 - lift;
  for (int y = hipY; y < footY; ++y) {
    double t = static_cast<double>(y - hipY + 1) / (footY - hipY);
    int cx = static_cast<int>(std::lround(hipX + dx * t));
    // Each row is four pixels: outline, two fill, outline, around cx.
    image.set(cx - 2, y, outline);
    image.set(cx - 1, y, fill);
    image.set(cx, y, fill);
    image.set(cx + 1, y, outline);
  }
  int footX = static_cast<int>(std::lround(hipX + dx));
  image.draw(sprites.sprite("shoe"), footX - 3, footY);
}

void drawText(Image& image, const SpriteSheet& font, int x, int y, int scale, Rgba colour, const std::string& text) {
  int penX = x;
  for (char ch : text) {
    // A space only moves the pen, by four design pixels.
    if (ch == ' ') {
      penX += 4 * scale;
      continue;
    }
    std::string name = "glyph_";
    name += ch;
    // A character with no glyph_ sprite throws through SpriteSheet::sprite.
    const Image& glyph = font.sprite(name);
    for (int j = 0; j < glyph.height(); ++j)
      for (int i = 0; i < glyph.width(); ++i)
        if (glyph.get(i, j).a != 0) {
          // A dark shadow one step down-right keeps the letters readable.
          image.fillRect(penX + (i + 1) * scale, y + (j + 1) * scale, scale, scale, Rgba{20, 12, 30, 255});
        }
    // The glyph goes on in a second pass, so that it covers its own shadow and the shadow of the
    // letter before it.
    for (int j = 0; j < glyph.height(); ++j)
      for (int i = 0; i < glyph.width(); ++i)
        if (glyph.get(i, j).a != 0) image.fillRect(penX + i * scale, y + j * scale, scale, scale, colour);
    // The advance is the glyph's width plus one column of gap, all times scale.
    penX += (glyph.width() + 1) * scale;
  }
}

}  // namespace

Image walkFrame(const SpriteSheet& sprites, int number) {
  const Image& body = sprites.sprite("player");
  Image frame(body.width(), body.height());
  const Rgba nearLeg = sprites.colour('n');
  // The far leg is darkened halfway toward the outline colour.
  const Rgba farLeg = mix(nearLeg, sprites.colour('k'), 0.5);
  // The game shows the images 2, 3, ..., 14, 1, 2, ... while the player walks,
  // so image 1, the standing pose, is also the first step of the stride: the
  // legs side by side, both feet down. The foot swinging forward (to the left)
  // is lifted between, and the body sinks a pixel when the legs are furthest apart.
  const double phase = 2.0 * kPi * (number - 1) / kWalkImages;
  auto liftOf = [](double angle) {
    // Lifted only while the leg swings forward (cos > 0.5) and away from the middle. At angle 0,
    // sin is 0, so both feet are down in image 1. For image 2, the near leg at angle 0.449 gives
    // cos 0.901 and 3|sin| 1.30, capped to 1, so it is lifted.
    double swing = std::cos(angle) * std::min(1.0, 3.0 * std::fabs(std::sin(angle)));
    return swing > 0.5 ? 1 : 0;
  };
  // |sin| > 0.9 holds for images 4, 5, 11 and 12: for image 4, phase is 1.346 and sin is 0.975.
  const int sink = std::fabs(std::sin(phase)) > 0.9 ? 1 : 0;
  // The far leg runs half a stride out of phase and goes first, so the near leg is drawn over it
  // and the body over both, all moved down together by sink.
  drawLeg(frame, sprites, 10.0, 31 + sink, -4.0 * std::sin(phase + kPi), liftOf(phase + kPi), farLeg);
  drawLeg(frame, sprites, 9.0, 31 + sink, -4.0 * std::sin(phase), liftOf(phase), nearLeg);
  frame.draw(body, 0, sink);
  return frame;
}

Image renderPicture(const std::string& path, const SpriteSheet& sprites, const SpriteSheet& font) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Image image;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::istringstream words(line);
    std::string what;
    // Blank lines and lines whose first word starts with '#' are skipped.
    if (!(words >> what) || what[0] == '#') continue;
    auto fail = [&](const std::string& why) {
      throw std::runtime_error(path + ":" + std::to_string(lineNumber) + ": " + why);
    };
    // A width of 0 means that no size line has made the canvas yet.
    if (what != "size" && image.width() == 0) fail("size must come first");
    if (what == "size") {
      int w = 0, h = 0;
      if (!(words >> w >> h) || w <= 0 || h <= 0) fail("bad size");
      // A later size line starts a new canvas, which drops everything drawn before it.
      image = Image(w, h, Rgba{0, 0, 0, 255});
    } else if (what == "sky") {
      // Gradient stops "y colour ..."; drawn in flat bands of `band` rows.
      int band = 0;
      // If the band is missing it stays 0, and the check below fails.
      words >> band;
      std::vector<std::pair<int, Rgba>> stops;
      int y;
      std::string colour;
      while (words >> y >> colour) stops.push_back({y, parseColour(colour)});
      if (stops.size() < 2 || band <= 0) fail("sky needs a band and two stops");
      for (int row = 0; row < image.height(); ++row) {
        // Rows are rounded down to the start of their band. With band 10 and stops 0 A and 100 B,
        // row 55 uses y 50, which gives mix(A, B, 0.5).
        int bandY = row / band * band;
        // Above the first stop the first colour is used, below the last stop the last colour, and
        // between two stops a blend of them.
        Rgba c = stops.back().second;
        for (size_t i = 0; i + 1 < stops.size(); ++i) {
          if (bandY < stops[i].first) {
            c = stops[i].second;
            break;
          }
          if (bandY < stops[i + 1].first) {
            c = mix(stops[i].second, stops[i + 1].second,
                    static_cast<double>(bandY - stops[i].first) / (stops[i + 1].first - stops[i].first));
            break;
          }
        }
        image.fillRect(0, row, image.width(), 1, c);
      }
    } else if (what == "disc") {
      double cx, cy, r;
      std::string colour, rim;
      if (!(words >> cx >> cy >> r >> colour >> rim)) fail("disc x y r colour rim");
      Rgba fill = parseColour(colour), edge = parseColour(rim);
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          // Distance is measured from the pixel's centre, and the outer 1.5 pixels of the radius
          // take the rim colour.
          double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
          if (d <= r) image.set(x, y, d > r - 1.5 ? edge : fill);
        }
    } else if (what == "stars") {
      unsigned seed;
      int count, top, bottom;
      std::string colour;
      if (!(words >> seed >> count >> top >> bottom >> colour)) fail("stars seed count top bottom colour");
      Random random(seed);
      Rgba c = parseColour(colour);
      for (int i = 0; i < count; ++i) {
        // x ranges over the whole width; y lies in [top, bottom], both ends included.
        int x = random.range(0, image.width() - 1), y = random.range(top, bottom);
        image.set(x, y, c);
        if (random.unit() < 0.15) {  // a few brighter ones with a small cross
          image.set(x - 1, y, mix(c, image.get(x, y), 0.5));
          image.set(x + 1, y, c);
          image.set(x, y - 1, c);
          image.set(x, y + 1, c);
        }
      }
    } else if (what == "clouds") {
      unsigned seed;
      int count, top, bottom;
      std::string colour, shade;
      if (!(words >> seed >> count >> top >> bottom >> colour >> shade)) fail("clouds seed count top bottom colour shade");
      Random random(seed);
      Rgba light = parseColour(colour), dark = parseColour(shade);
      for (int i = 0; i < count; ++i) {
        int cx = random.range(0, image.width() - 1), cy = random.range(top, bottom);
        // Each cloud has 3 to 5 puffs, spaced 9 pixels apart around cx and jittered by up to 2
        // pixels.
        int puffs = random.range(3, 5);
        // Round puffs side by side on a flat bottom, shaded underneath.
        for (int p = 0; p < puffs; ++p) {
          double px = cx + (p - puffs / 2.0) * 9.0 + random.range(-2, 2);
          // The radius is 6 to 11, and the middle puff (index puffs / 2) is 3 pixels larger.
          double r = 6.0 + random.range(0, 5) + (p == puffs / 2 ? 3 : 0);
          // Only rows down to cy are filled, which cuts every puff flat at the bottom. The two
          // rows nearest that line take the shade.
          for (int y = static_cast<int>(cy - r); y <= cy; ++y)
            for (int x = static_cast<int>(px - r); x <= px + r; ++x)
              if (std::hypot(x + 0.5 - px, y + 0.5 - cy) <= r) image.set(x, y, y >= cy - 2 ? dark : light);
        }
      }
    } else if (what == "ridge") {
      // A skyline of hills or peaks filled down to the bottom: base height,
      // amplitude, wave length, colour, edge colour and shape (round or peaks).
      unsigned seed;
      double base, amp, wave;
      std::string colour, edge, shape;
      if (!(words >> seed >> base >> amp >> wave >> colour >> edge >> shape)) fail("ridge seed base amp wave colour edge shape");
      Random random(seed);
      // Both phases are drawn before any column, so the skyline depends only on the seed and the
      // width.
      double phase1 = random.unit() * 2 * kPi, phase2 = random.unit() * 2 * kPi;
      Rgba fill = parseColour(colour), rim = parseColour(edge);
      for (int x = 0; x < image.width(); ++x) {
        double u = 2 * kPi * x / wave;
        double h;
        if (shape == "peaks") {
          // A triangle wave with period `wave`: 0 where x / wave + phase1 has fraction 0.5, and 1
          // at whole numbers. Peak heights vary between 0.5 and 1.0 of amp.
          double tri = std::fabs(std::fmod(x / wave + phase1, 1.0) - 0.5) * 2.0;  // 0 at peaks
          h = amp * (1.0 - tri) * (0.75 + 0.25 * std::sin(u * 0.37 + phase2));
        } else {
          // Round hills sum two sines and stay within plus or minus amp of base.
          h = amp * (0.6 * std::sin(u + phase1) + 0.4 * std::sin(u * 2.3 + phase2));
        }
        // y grows downward, so a higher h gives a smaller top. The fill runs to the bottom edge,
        // and its top two rows are the rim.
        int top = static_cast<int>(std::lround(base - h));
        for (int y = std::max(0, top); y < image.height(); ++y) image.set(x, y, y < top + 2 ? rim : fill);
      }
    } else if (what == "trees") {
      // Round trees standing on a line: seed count baseline colour shade trunk.
      unsigned seed;
      int count, baseline;
      std::string colour, shade, trunk;
      if (!(words >> seed >> count >> baseline >> colour >> shade >> trunk)) fail("trees seed count baseline colour shade trunk");
      Random random(seed);
      Rgba leaf = parseColour(colour), dark = parseColour(shade), wood = parseColour(trunk);
      for (int i = 0; i < count; ++i) {
        int x = random.range(0, image.width() - 1);
        // Trunks are 10 to 18 pixels tall and 3 wide around x; crowns have a radius of 6 to 9.
        int height = random.range(10, 18);
        double r = random.range(6, 9);
        image.fillRect(x - 1, baseline - height, 3, height, wood);
        // The crown's centre is placed so that its lowest 3 rows overlap the top of the trunk.
        double cy = baseline - height - r + 3;
        for (int y = static_cast<int>(cy - r); y <= cy + r; ++y)
          for (int xx = static_cast<int>(x - r); xx <= x + r; ++xx) {
            double d = std::hypot(xx + 0.5 - x, y + 0.5 - cy);
            // The lower-right part of the crown, and its outer one-pixel ring, take the shade.
            if (d <= r) image.set(xx, y, (xx > x + 1 && y > cy) || d > r - 1.0 ? dark : leaf);
          }
      }
    } else if (what == "castle") {
      // A castle silhouette: left x, ground y, colour, window colour.
      int left, ground;
      std::string colour, window;
      if (!(words >> left >> ground >> colour >> window)) fail("castle x ground colour window");
      Rgba wall = parseColour(colour), light = parseColour(window);
      struct Tower { int x, w, h; };
      // Towers are placed by x offset from `left`, each with its width and its height above
      // `ground`.
      const Tower towers[] = {{0, 22, 70}, {22, 60, 45}, {50, 26, 100}, {82, 22, 70}, {104, 40, 38}, {130, 18, 62}};
      for (const Tower& t : towers) {
        image.fillRect(left + t.x, ground - t.h, t.w, t.h, wall);
        // Crenels 3 pixels wide, every 6 pixels, rise 4 pixels above each tower's top.
        for (int cx = 0; cx < t.w; cx += 6) image.fillRect(left + t.x + cx, ground - t.h - 4, 3, 4, wall);
        // Windows of 3 by 5 go every 16 rows from 10 below the top, down to 12 above the ground,
        // and every 9 columns from 5, keeping 4 pixels from the right side.
        for (int wy = ground - t.h + 10; wy < ground - 12; wy += 16)
          for (int wx = 5; wx + 3 <= t.w - 4; wx += 9) image.fillRect(left + t.x + wx, wy, 3, 5, light);
      }
      image.fillRect(left + 60, ground - 16, 10, 16, Rgba{0, 0, 0, 255});
    } else if (what == "band") {
      int top, bottom;
      std::string colour;
      if (!(words >> top >> bottom >> colour)) fail("band top bottom colour");
      // bottom is exclusive; with bottom <= top, fillRect draws nothing.
      image.fillRect(0, top, image.width(), bottom - top, parseColour(colour));
    } else if (what == "rect") {
      int x, y, w, h;
      std::string colour;
      if (!(words >> x >> y >> w >> h >> colour)) fail("rect x y w h colour");
      image.fillRect(x, y, w, h, parseColour(colour));
    } else if (what == "sprite") {
      std::string name;
      int x, y;
      std::string flip;
      if (!(words >> name >> x >> y)) fail("sprite name x y [mirrored]");
      // The mirror word is optional. When it is missing, flip stays empty and the sprite is drawn
      // unmirrored.
      words >> flip;
      // walk1 is not in the sheet; it is built from the legs here, like the game's first walk
      // image.
      Image s = name == "walk1" ? walkFrame(sprites, 1) : sprites.sprite(name);
      image.draw(s, x, y, flip == "mirrored");
    } else if (what == "text") {
      int x, y, scale;
      std::string colour;
      if (!(words >> x >> y >> scale >> colour)) fail("text x y scale colour words...");
      std::string text;
      // The rest of the line, without its leading spaces, is the text; spaces inside it are kept.
      std::getline(words, text);
      text.erase(0, text.find_first_not_of(' '));
      drawText(image, font, x, y, scale, parseColour(colour), text);
    } else {
      fail("unknown element " + what);
    }
  }
  // A file with only blank or comment lines never makes a canvas.
  if (image.width() == 0) throw std::runtime_error(path + ": empty picture");
  return image;
}

}  // namespace assetgen
