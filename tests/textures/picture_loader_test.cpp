// The loader's choice of reader, its sources (files through HostPath, the resource store) and
// the exact messages it shows.

#include "picture_fixtures.h"
#include "plugins/meshvault/texture_decode.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace picture_fixtures;
using testing_support::MessageCapture;
using testing_support::ShownMessage;
using testing_support::TempDir;

// Height is positive, which in a BMP means rows stored bottom-up, so the rows must be built with
// `topDown` false to match. Each row of 3 pixels takes 9 bytes and is padded to 12, which makes 24
// bytes of pixel data. The tests that cut this file short rely on that layout.
std::string SmallBmp() {
    BmpLayout layout{.width = 3, .height = 2};
    layout.pixels = TrueColourRows(3, 2, 24, false, Pattern);
    return MakeBmp(layout);
}

// With a descriptor of 0 the rows run bottom-up, hence `topDown` false. TGA rows have no padding,
// so the file is an 18-byte header followed by 3 x 2 x 3 = 18 bytes of pixels, 36 in all.
std::string SmallTga() {
    return MakeTga({.width = 3, .height = 2, .data = TgaPixels(3, 2, 24, false, Pattern)});
}

// Each test runs inside its own temporary directory, so the relative names it passes to the loader
// are the files it wrote through `dir_`. The resource store is shared by the whole process and is
// emptied after each test, otherwise names such as "cut" or "rle" could be found by a later one.
class PictureLoader : public testing::Test {
protected:
    void SetUp() override { dir_.Chdir(); }
    void TearDown() override { ClearTextureResources(); }
    TempDir dir_;
};

// The files are written once in lower case and then asked for with other capitals and with
// backslashes, so a case passes only if both the choice of reader and the lookup of the path
// ignore those differences.
TEST_F(PictureLoader, ReaderIsChosenByTheLastFourCharacters) {
    std::filesystem::create_directory("data");
    dir_.Write("data/pic.bmp", SmallBmp());
    dir_.Write("data/pic.tga", SmallTga());
    dir_.Write("data/pic.jpg", MakeJpeg(3, 2, 3, Pattern));
    struct Case {
        const char* name;
        // JPEG pictures come back with 4 channels although the file was made with 3 components;
        // BMP and TGA keep the 3 of their 24-bit pixels.
        int channels;
    };
    for (Case c : {Case{"data/pic.bmp", 3}, Case{"data/pic.BMP", 3}, Case{"data/Pic.Bmp", 3},
                   Case{"data\\PIC.TGA", 3}, Case{"DATA\\pic.jpg", 4}, Case{"data/pic.JpG", 4}}) {
        SCOPED_TRACE(c.name);
        MessageCapture capture;
        TPicture pic;
        ASSERT_TRUE(LoadPicture(c.name, false, pic));
        EXPECT_EQ(pic.width, 3);
        EXPECT_EQ(pic.height, 2);
        EXPECT_EQ(pic.channels, c.channels);
        EXPECT_TRUE(capture.Messages().empty());
    }
}

// "photo.jpeg" exists and is a valid JPEG, so only its name can make it fail: its last four
// characters are "jpeg", without the dot. In the same way "pic.bmp.gz" ends in "p.gz". "bmp",
// ".bm" and the empty name have fewer than four characters to compare. "tex.png" does name a
// reader, but there is no such file and a failed PNG shows no box.
TEST_F(PictureLoader, OtherNamesFailSilently) {
    dir_.Write("photo.jpeg", MakeJpeg(2, 2, 3, Pattern));
    for (const char* name : {"photo.jpeg", "tex.png", "bmp", "", ".bm", "pic.bmp.gz"}) {
        SCOPED_TRACE(name);
        MessageCapture capture;
        TPicture pic;
        // A marker value: if a failing load touched the caller's picture, 77 would be gone.
        pic.width = 77;
        EXPECT_FALSE(LoadPicture(name, false, pic));
        EXPECT_FALSE(LoadPicture(name, true, pic));
        EXPECT_EQ(pic.width, 77);
        EXPECT_TRUE(capture.Messages().empty());
    }
}

// Each failure shows one box with its own text and caption; the name appears as passed.
TEST_F(PictureLoader, FileMessages) {
    // A folder with a picture's name exists but can't be read, so it must give the "Couldn't read
    // file" text and not "File not found".
    std::filesystem::create_directory("folder.tga");
    // The last stored row ends in 9 pixel bytes and 3 bytes of padding. Cutting 4 bytes therefore
    // takes all the padding and one byte of a pixel; cutting 3 would leave every pixel whole.
    std::string shortBmp = SmallBmp();
    shortBmp.resize(shortBmp.size() - 4); // padding may be missing, pixels not
    dir_.Write("short.bmp", shortBmp);
    // An 8-bit pixel can select one of 256 colours at most, so a count of 300000 can't be a real
    // palette. It has a message of its own, separate from the one for bad pixel data.
    dir_.Write("palette.bmp",
               MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 8, .coloursUsed = 300000}));
    // Compression 1 is the BMP format's run-length coding for 8-bit pixels. Such a file is refused
    // with the same text as one whose pixels are cut short.
    dir_.Write("rle.bmp", MakeBmp({.width = 2,
                                   .height = 2,
                                   .bitsPerPixel = 8,
                                   .compression = 1,
                                   .pixels = std::vector<uint8_t>(64, 0)}));
    dir_.Write("text.jpg", "not a picture");
    // The next four files hold a header and no pixels, yet each expects a message about its kind
    // and not about missing data, so the header has to be judged before the pixels are read.
    dir_.Write("grey.tga", MakeTga({.imageType = 3, .width = 2, .height = 2, .depth = 8}));
    // This file has both an unsupported image type and a colour map. It expects the "Only 24 and
    // 32bit" text, which fixes the order of the checks: image type first, colour map second.
    dir_.Write("mapped.tga",
               MakeTga({.colourMapType = 1, .imageType = 1, .width = 2, .height = 2, .depth = 8}));
    // Image type and depth keep their defaults, 2 and 24, so the colour map is the only thing left
    // to object to.
    dir_.Write("withmap.tga", MakeTga({.colourMapType = 1, .width = 2, .height = 2}));
    // The image type is accepted here and the depth is not. The text for this differs from the one
    // for a wrong type by a space, "32 bit" against "32bit", and by the word "files".
    dir_.Write("16bit.tga", MakeTga({.width = 2, .height = 2, .depth = 16}));
    // 30 bytes leave the 18-byte header and 12 of the 18 pixel bytes, which is 4 of the 6 pixels.
    // The next file stops inside the header itself, after 10 bytes.
    dir_.Write("cut.tga", SmallTga().substr(0, 30));
    dir_.Write("header.tga", SmallTga().substr(0, 10));
    // In 0x81 the high bit marks a run and the low seven bits hold its length less one, so the
    // packet stands for 2 pixels of the colour 1, 2, 3. The picture has room for 1, and the reader
    // must refuse the packet instead of writing past the end.
    dir_.Write("overrun.tga",
               MakeTga({.imageType = 10, .width = 1, .height = 1, .data = {0x81, 1, 2, 3}}));
    struct Case {
        std::string name;
        std::string text;
        std::string caption;
    };
    const Case cases[] = {
        {"missing.bmp", "Error opening missing.bmp", "BMP Unit"},
        {"data\\Missing.BMP", "Error opening data\\Missing.BMP", "BMP Unit"},
        {"palette.bmp", "Error reading palette", "BMP Unit"},
        {"short.bmp", "Error reading bitmap data", "BMP Unit"},
        {"rle.bmp", "Error reading bitmap data", "BMP Unit"},
        {"missing.jpg", "Couldn't load JPG - \"missing.jpg\"", "BMP Unit"},
        {"text.jpg", "Couldn't load JPG - \"text.jpg\"", "BMP Unit"},
        {"missing.tga", "File not found  - missing.tga", "TGA Texture"},
        {"grey.tga", "Couldn't load \"grey.tga\". Only 24 and 32bit TGA supported.",
         "TGA File Error"},
        {"mapped.tga", "Couldn't load \"mapped.tga\". Only 24 and 32bit TGA supported.",
         "TGA File Error"},
        {"withmap.tga", "Couldn't load \"withmap.tga\". Colormapped TGA files not supported.",
         "TGA File Error"},
        {"16bit.tga", "Couldn't load \"16bit.tga\". Only 24 and 32 bit TGA files supported.",
         "TGA File Error"},
        {"cut.tga", "Couldn't read file \"cut.tga\".", "TGA File Error"},
        {"header.tga", "Couldn't read file \"header.tga\".", "TGA File Error"},
        {"overrun.tga", "Couldn't read file \"overrun.tga\".", "TGA File Error"},
        {"folder.tga", "Couldn't read file \"folder.tga\".", "TGA File Error"},
    };
    // The whole list of messages is compared, so a second box, or a right text under a wrong
    // caption, fails the case too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture capture;
        TPicture pic;
        pic.width = 77;
        EXPECT_FALSE(LoadPicture(c.name, false, pic));
        EXPECT_EQ(pic.width, 77);
        EXPECT_EQ(capture.Messages(), (std::vector<ShownMessage>{{c.text, c.caption}}));
    }
}

// Without showing anything, the reader says why a picture was not read: the message box the
// loader shows for it, unchanged, and a reason for the diagnostic line. Only regular files are
// read, and no picture beyond the pixel limit is decoded.
TEST_F(PictureLoader, ReadPictureGivesTheBoxAndTheReason) {
    std::filesystem::create_directory("folder.bmp");
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does. A reader that opened it before checking its kind would hang the test.
    ASSERT_EQ(::mkfifo("pipe.tga", 0600), 0);
    // /dev/zero never ends, so reading it to the end would not finish. The expected reason is "a
    // device", which means the check has to look at what the link points to and not at the link.
    std::filesystem::create_symlink("/dev/zero", "zero.jpg");
    dir_.Write("small.bmp", SmallBmp());
    dir_.Write("small.tga", SmallTga());
    // The data is an 8 x 8 progressive JPEG, but its header claims 16384 x 16384 = 268435456
    // pixels, four times the limit of 67108864.
    dir_.Write("huge.jpg", ClaimJpegSize(MakeJpeg(8, 8, 3, Pattern, true), 16384, 16384));
    // The PNG signature is intact, so the file gets past a check of its first 8 bytes and has to
    // be refused for what follows them.
    dir_.Write("text.png", "\x89PNG\r\n\x1a\n not really");
    struct Case {
        std::string name;
        uint64_t maxPixels;
        std::string text;
        std::string caption;
        std::string reason;
        // Set only for pictures over the pixel limit, so that a caller can tell those from damaged
        // or missing files without parsing `reason`.
        bool tooLarge;
    };
    // "photo.gif" and "photo.png" are both absent, yet only the second is "not found": a name
    // without a reader is refused before the file is looked for. The two small pictures hold 3 x 2
    // = 6 pixels and are given a limit of 5.
    const Case cases[] = {
        {"missing.bmp", kMaxPicturePixels, "Error opening missing.bmp", "BMP Unit", "not found",
         false},
        {"folder.bmp", kMaxPicturePixels, "Error opening folder.bmp", "BMP Unit",
         "not a file (a folder)", false},
        {"pipe.tga", kMaxPicturePixels, "Couldn't read file \"pipe.tga\".", "TGA File Error",
         "not a file (a FIFO)", false},
        {"zero.jpg", kMaxPicturePixels, "Couldn't load JPG - \"zero.jpg\"", "BMP Unit",
         "not a file (a device)", false},
        {"huge.jpg", kMaxPicturePixels, "Couldn't load JPG - \"huge.jpg\"", "BMP Unit",
         "16384 x 16384 pixels; the limit is 67108864 pixels", true},
        {"small.bmp", 5, "Error reading bitmap data", "BMP Unit",
         "3 x 2 pixels; the limit is 5 pixels", true},
        {"small.tga", 5, "Couldn't read file \"small.tga\".", "TGA File Error",
         "3 x 2 pixels; the limit is 5 pixels", true},
        {"photo.gif", kMaxPicturePixels, "", "", "not a BMP, JPG, PNG or TGA name", false},
        // PNG came later: its failures have no box.
        {"photo.png", kMaxPicturePixels, "", "", "not found", false},
        {"text.png", kMaxPicturePixels, "", "",
         "not a PNG that can be decoded (damaged or cut short)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture capture;
        TPicture pic;
        pic.width = 77;
        TPictureFailure failure;
        EXPECT_FALSE(ReadPicture(c.name, false, pic, c.maxPixels, failure));
        EXPECT_EQ(pic.width, 77);
        EXPECT_EQ(failure.text, c.text);
        EXPECT_EQ(failure.caption, c.caption);
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.tooLarge, c.tooLarge);
        EXPECT_TRUE(capture.Messages().empty()) << "ReadPicture shows nothing";
    }
    TPicture pic;
    TPictureFailure failure;
    // The limit is inclusive: the same 6 pixels that failed with a limit of 5 are read with a
    // limit of 6.
    EXPECT_TRUE(ReadPicture("small.bmp", false, pic, 6, failure));
    EXPECT_EQ(pic.width * pic.height, 6);
}

// Every format the loader reads loads a small picture of its kind, from a file and from the
// resource store, with the pixels its decoder gives; the same picture cut short fails with that
// format's box and reason, and leaves the caller's picture alone.
TEST_F(PictureLoader, EveryFormatLoadsAPictureAndFailsCutShortWithItsMessage) {
    struct Case {
        std::string name;
        std::string type;  // in the resource store
        std::string bytes; // a 3 x 2 picture
        // For the BMP this drops one pixel byte along with the padding. The JPEG's 20 bytes are
        // too few for a start marker (2) and a three-component frame header (19). The PNG's 30 end
        // inside the header chunk, which closes at byte 33. The TGA's 30 keep 4 of its 6 pixels.
        size_t kept;       // bytes of it left in the cut copy
        int channels;
        std::string fileText; // the boxes for the cut copy, named cut.*
        std::string resourceText;
        std::string caption;
        std::string resourceCaption;
        std::string reason;
    };
    // The caption can depend on the source as well as the format: a cut TGA is a "TGA File Error"
    // from a file and "BMP Unit" from the resource store, while `reason` is the same for both.
    const Case cases[] = {
        {"pic.bmp", "BMP", SmallBmp(), SmallBmp().size() - 4, 3, "Error reading bitmap data",
         "Unable to read from resource - cut.bmp", "BMP Unit", "BMP Unit",
         "its pixels are cut short"},
        {"pic.jpg", "JPEG", MakeJpeg(3, 2, 3, Pattern), 20, 4, "Couldn't load JPG - \"cut.jpg\"",
         "Couldn't load JPG Resource - \"cut.jpg\"", "BMP Unit", "BMP Unit",
         "not a JPEG that can be decoded (damaged, cut short, CMYK or 12-bit)"},
        {"pic.png", "PNG", MakePng(3, 2, 4, Pattern), 30, 4, "", "", "", "",
         "not a PNG that can be decoded (damaged or cut short)"},
        {"pic.tga", "TGA", SmallTga(), 30, 3, "Couldn't read file \"cut.tga\".",
         "Unable to read from resource - cut.tga", "TGA File Error", "BMP Unit", "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(PictureFormatOf(c.name), TPictureFormat::None);
        // Replaces the leading "pic" and keeps the extension, so "pic.bmp" becomes "cut.bmp" and
        // goes to the same reader. Every name in the table has to start with three characters that
        // may be replaced.
        const std::string cutName = "cut" + c.name.substr(3);
        dir_.Write(c.name, c.bytes);
        dir_.Write(cutName, c.bytes.substr(0, c.kept));
        // Resources are stored without an extension; the type given here is what ties the name to
        // a reader.
        RegisterTextureResource("pic", c.type, Bytes(c.bytes));
        RegisterTextureResource("cut", c.type, Bytes(c.bytes.substr(0, c.kept)));
        for (bool fromResource : {false, true}) {
            SCOPED_TRACE(fromResource ? "from the resource store" : "from a file");
            MessageCapture capture;
            TPicture pic;
            TPictureFailure failure;
            ASSERT_TRUE(ReadPicture(c.name, fromResource, pic, kMaxPicturePixels, failure));
            EXPECT_EQ(pic.width, 3);
            EXPECT_EQ(pic.height, 2);
            EXPECT_EQ(pic.channels, c.channels);
            // Decoded rows carry no padding: 18 bytes for 3 channels and 24 for 4, although the
            // BMP stores its 18 bytes as 24.
            EXPECT_EQ(pic.pixels.size(), 3u * 2u * c.channels);
            EXPECT_TRUE(failure.text.empty());
            EXPECT_TRUE(failure.reason.empty());

            // Starting from a copy of the good picture, not an empty one, shows that a failed read
            // neither clears nor partly overwrites pixels that are already there.
            TPicture kept = pic;
            EXPECT_FALSE(ReadPicture(cutName, fromResource, kept, kMaxPicturePixels, failure));
            EXPECT_EQ(kept.pixels, pic.pixels);
            EXPECT_EQ(failure.text, fromResource ? c.resourceText : c.fileText);
            EXPECT_EQ(failure.caption, fromResource ? c.resourceCaption : c.caption);
            EXPECT_EQ(failure.reason, c.reason);
            EXPECT_FALSE(failure.tooLarge);
            EXPECT_TRUE(capture.Messages().empty());
        }
        // The next format uses the names "pic" and "cut" again. TearDown covers the case where an
        // ASSERT leaves the test early.
        ClearTextureResources();
    }
}

// A resource is named by the texture name up to its first "." and typed by the reader.
TEST_F(PictureLoader, ResourcesAreFoundByNameAndType) {
    // Two resources share one name and differ only in type, so the extension asked for must decide
    // which of them is decoded.
    RegisterTextureResource("data\\wood", "BMP", Bytes(SmallBmp()));
    RegisterTextureResource("data\\wood", "TGA", Bytes(SmallTga()));
    RegisterTextureResource("sky", "JPEG", Bytes(MakeJpeg(3, 2, 3, Pattern)));
    struct Case {
        const char* name;
        int channels;
    };
    // "sky.large.jpg" finds "sky" because the name is cut at the first dot, while the reader still
    // comes from the last four characters. Capitals in the name make no difference to the lookup.
    for (Case c : {Case{"data\\wood.bmp", 3}, Case{"DATA\\WOOD.BMP", 3}, Case{"data\\wood.tga", 3},
                   Case{"sky.jpg", 4}, Case{"sky.large.jpg", 4}}) {
        SCOPED_TRACE(c.name);
        MessageCapture capture;
        TPicture pic;
        ASSERT_TRUE(LoadPicture(c.name, true, pic));
        EXPECT_EQ(pic.channels, c.channels);
        EXPECT_EQ(pic.pixels.size(), 3u * 2u * c.channels);
        EXPECT_TRUE(capture.Messages().empty());
    }
    // The file of the same name is not consulted.
    dir_.Write("sky.bmp", SmallBmp());
    // "sky" is in the store as a JPEG only. The BMP reader must miss it, and must not fall back to
    // the file just written.
    MessageCapture capture;
    TPicture pic;
    EXPECT_FALSE(LoadPicture("sky.bmp", true, pic));
    EXPECT_EQ(capture.Messages(),
              (std::vector<ShownMessage>{{"File not found in resource - sky.bmp", "BMP Texture"}}));
}

// A resource that isn't there is reported under a caption naming its format, such as "TGA
// Texture". One that is there but is cut short gets "BMP Unit", whatever its format.
TEST_F(PictureLoader, ResourceMessages) {
    std::string bmp = SmallBmp();
    RegisterTextureResource("shortheader", "BMP", Bytes(bmp.substr(0, 30)));
    RegisterTextureResource("shortpixels", "BMP", Bytes(bmp.substr(0, bmp.size() - 4)));
    // Sixteen colours of 4 bytes each are declared and no palette bytes are supplied, so the data
    // runs out 64 bytes early.
    RegisterTextureResource(
        "shortpalette", "BMP",
        Bytes(MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 4, .coloursUsed = 16})));
    RegisterTextureResource("rle", "BMP",
                            Bytes(MakeBmp({.width = 2,
                                           .height = 2,
                                           .bitsPerPixel = 8,
                                           .compression = 1,
                                           .pixels = std::vector<uint8_t>(64, 0)})));
    RegisterTextureResource("text", "JPEG", Bytes("not a picture"));
    // 17 bytes are one short of a full TGA header, the longest cut that must still fail as a
    // header.
    RegisterTextureResource("header", "TGA", Bytes(SmallTga().substr(0, 17)));
    RegisterTextureResource("cut", "TGA", Bytes(SmallTga().substr(0, 30)));
    RegisterTextureResource("grey", "TGA",
                            Bytes(MakeTga({.imageType = 3, .width = 2, .height = 2, .depth = 8})));
    // The bytes are a valid TGA under the wrong type. Asking for "typed.tga" must report it as not
    // found, since the type is matched and the content isn't examined.
    RegisterTextureResource("typed", "BMP", Bytes(SmallTga()));
    struct Case {
        std::string name;
        std::string text;
        std::string caption;
    };
    const Case cases[] = {
        {"none.bmp", "File not found in resource - none.bmp", "BMP Texture"},
        {"none.jpg", "File not found in resource - none.jpg", "JPG Texture"},
        {"none.tga", "File not found in resource - none.tga", "TGA Texture"},
        {"typed.tga", "File not found in resource - typed.tga", "TGA Texture"},
        {"shortheader.bmp", "Unable to read from resource - shortheader.bmp", "BMP Unit"},
        {"shortpalette.bmp", "Unable to read from resource - shortpalette.bmp", "BMP Unit"},
        {"shortpixels.bmp", "Unable to read from resource - shortpixels.bmp", "BMP Unit"},
        {"rle.bmp", "Error reading bitmap data", "BMP Unit"},
        {"text.jpg", "Couldn't load JPG Resource - \"text.jpg\"", "BMP Unit"},
        {"header.tga", "Unable to read from resource - header.tga", "BMP Unit"},
        {"cut.tga", "Unable to read from resource - cut.tga", "BMP Unit"},
        {"grey.tga", "Couldn't load \"grey.tga\". Only 24 and 32bit TGA supported.",
         "TGA File Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture capture;
        TPicture pic;
        EXPECT_FALSE(LoadPicture(c.name, true, pic));
        EXPECT_EQ(capture.Messages(), (std::vector<ShownMessage>{{c.text, c.caption}}));
    }
}

} // namespace
