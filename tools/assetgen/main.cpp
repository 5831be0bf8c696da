// The asset generator: makes every file of the game's set/ folder from the
// readable sources in tools/assets/.
//
//   bexo_assetgen <sources> <output>      e.g. bexo_assetgen tools/assets set
//
// The output is the same byte for byte on every run.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/assetgen/art.h"
#include "tools/assetgen/image.h"
#include "tools/assetgen/sound.h"
#include "tools/assetgen/stages.h"

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

// Pictures are designed small; each pixel is widened to a kPixelScale block before writing.
// Missing parent folders are created first.
void savePicture(const Image& designed, const fs::path& out) {
  fs::create_directories(out.parent_path());
  writePng(designed.scaled(kPixelScale), out.string());
}

// Binary mode writes '\n' unchanged on every platform. A failed flush throws instead of leaving a
// short file unnoticed.
void saveText(const std::string& text, const fs::path& out) {
  fs::create_directories(out.parent_path());
  std::ofstream file(out, std::ios::binary);
  file << text;
  if (!file.flush()) throw std::runtime_error("cannot write " + out.string());
}

}  // namespace

// Exit status is 2 for wrong arguments, 1 when any step throws, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <sources> <output>\n", argv[0]);
    return 2;
  }
  const fs::path src = argv[1];
  const fs::path out = argv[2];
  try {
    // Both sprite sheets load before anything is written, so a bad sheet stops the run with no
    // output.
    const SpriteSheet sprites = loadSpriteSheet((src / "sprites" / "sprites.txt").string());
    const SpriteSheet font = loadSpriteSheet((src / "sprites" / "font.txt").string());
    const fs::path stageData = out / "stageData";

    savePicture(sprites.sprite("coin"), out / "bexo.png");
    savePicture(sprites.sprite("block"), stageData / "block.png");
    savePicture(sprites.sprite("door"), stageData / "door.png");
    // Three enemy frames, saved as 0.png to 2.png.
    for (int i = 0; i < 3; ++i)
      savePicture(sprites.sprite("enemy" + std::to_string(i)), stageData / "1yen" / (std::to_string(i) + ".png"));
    for (int i = 1; i <= kWalkImages; ++i)
      savePicture(walkFrame(sprites, i),
                  stageData / "qupri_walk@14fps" / ("qupri_walk_" + std::to_string(i) + ".png"));
    // Stage n gets background picture n.png and the stage file stageN.txt, for n from 1 to 5.
    for (int i = 1; i <= 5; ++i) {
      std::string n = std::to_string(i);
      savePicture(renderPicture((src / "pictures" / ("background" + n + ".txt")).string(), sprites, font),
                  stageData / (n + ".png"));
      saveText(stageText(readStageArt((src / "stages" / ("stage" + n + ".txt")).string())),
               stageData / ("stage" + n + ".txt"));
    }
    savePicture(renderPicture((src / "pictures" / "clear.txt").string(), sprites, font),
                stageData / "ClearDisplayGraph.png");

    const fs::path sound = out / "soundData";
    // std::fopen in writeOgg does not create folders, so the sound folder must exist beforehand.
    fs::create_directories(sound);
    const struct {
      const char* source;
      const char* file;
    } effects[] = {
        {"jump.txt", u8"ジャンプ音６.ogg"},
        {"hit.txt", u8"コインが何かに当たったときに出る音.ogg"},
        {"pickup.txt", u8"コインを集めるときの音.ogg"},
        {"select.txt", u8"メニュー画面%e3%80%80選択３.ogg"},
        {"decide.txt", u8"メニュー画面%e3%80%80決定.ogg"},
    };
    // Effects are written as one channel with no comments.
    for (const auto& e : effects)
      writeOgg({renderEffect((src / "sounds" / e.source).string())}, {}, (sound / e.file).string());

    const struct {
      const char* source;
      const char* file;
    } musics[] = {
        {"title.txt", "startBGM.ogg"},
        {"grassland.txt", u8"草原bgm.ogg"},
        {"last.txt", u8"ラストステージbgm.ogg"},
    };
    for (const auto& m : musics) {
      Stereo music = renderMusic((src / "music" / m.source).string());
      // Both channels have the same length, so the left one's frame count is the loop length.
      const std::string frames = std::to_string(music.left.size());
      // The whole file is the loop: the library streams it round and round.
      writeOgg({std::move(music.left), std::move(music.right)}, {{"LOOPSTART", "0"}, {"LOOPLENGTH", frames}},
               (sound / m.file).string());
    }
  } catch (const std::exception& e) {
    // Any thrown error, from a bad source line to a failed write, ends here with its message.
    std::fprintf(stderr, "bexo_assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
